#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "slfileselector.h"

class QFileInfo;
class QWidget;

// Lists the entries whose name matches one of the supported types' wildcard
// patterns, ignoring case: the same rule that decides what adding a folder adds.
class FileSelectionFilter : public SlFileSelectorFilter
{
    Q_OBJECT
public:
    FileSelectionFilter(const QString &types, QWidget *parent = nullptr,
                        const char *name = nullptr);
    ~FileSelectionFilter() override;

    bool isAddToList(QFileInfo &entry) const override;

    // The wildcard patterns of a types text, split at ';' and blanks.
    static QStringList patterns(const QString &types);
    // One expression for all the patterns, ignoring case: a folder of ten
    // thousand names would otherwise build every pattern's expression for
    // every name.
    static QRegularExpression compiled(const QStringList &patterns);
    // Does a file name match one of the types' patterns, ignoring case.
    static bool matches(const QString &fileName, const QStringList &patterns);
    static bool matches(const QString &fileName, const QRegularExpression &compiled);

private:
    QString types;
    QStringList m_patterns;
    QRegularExpression m_compiled;
};
