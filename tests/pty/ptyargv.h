/*
 * Turns a Qt string list into the null-terminated char* vector that exec-style calls take, holding
 * the local 8-bit copies in store so that every pointer stays valid for the object's lifetime.
 */
#pragma once

#include <QByteArray>
#include <QStringList>

#include <vector>

// A null-terminated argument vector that owns its strings.
class PtyArgv
{
public:
    explicit PtyArgv(const QStringList &args)
    {
        for (const QString &a : args)
            store.push_back(a.toLocal8Bit());
        for (QByteArray &s : store)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }

    // An empty list leaves only the terminating null pointer, so path() gives an empty string
    // instead of null.
    const char *path() const { return pointers.front() ? pointers.front() : ""; }
    char *const *argv() const { return pointers.data(); }

private:
    std::vector<QByteArray> store;
    std::vector<char *> pointers;
};
