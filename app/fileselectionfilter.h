#pragma once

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
    // Does a file name match one of the types' patterns, ignoring case.
    static bool matches(const QString &fileName, const QStringList &patterns);

private:
    QString types;
    QStringList m_patterns;
};
