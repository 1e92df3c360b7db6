#include "fileselectionfilter.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>

FileSelectionFilter::FileSelectionFilter(const QString &types, QWidget *parent,
                                         const char *name)
    : SlFileSelectorFilter(parent, name)
    , types(types)
    , m_patterns(patterns(types))
{
}

FileSelectionFilter::~FileSelectionFilter() = default;

bool FileSelectionFilter::isAddToList(QFileInfo &entry) const
{
    return matches(entry.fileName(), m_patterns);
}

QStringList FileSelectionFilter::patterns(const QString &types)
{
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    return types.split(separators, Qt::SkipEmptyParts);
}

bool FileSelectionFilter::matches(const QString &fileName, const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(fileName).hasMatch())
            return true;
    }
    return false;
}
