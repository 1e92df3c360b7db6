/*
 * Decides which folder entries the file selector lists by matching each name against the wildcard
 * patterns of a types text. The constructor splits the text once and compiles every pattern into
 * one case-insensitive alternation. isAddToList reuses that expression for each entry. The static
 * matches overloads let other code apply the same rule.
 */
#include "fileselectionfilter.h"

#include <QFileInfo>
#include <QWidget>

FileSelectionFilter::FileSelectionFilter(const QString &types, QWidget *parent,
                                         const char *name)
    : SlFileSelectorFilter(parent, name)
    , types(types)
    , m_patterns(patterns(types))
    , m_compiled(compiled(m_patterns))
{
}

FileSelectionFilter::~FileSelectionFilter() = default;

bool FileSelectionFilter::isAddToList(QFileInfo &entry) const
{
    return matches(entry.fileName(), m_compiled);
}

QStringList FileSelectionFilter::patterns(const QString &types)
{
    // Runs of semicolons and whitespace count as one separator, so "*.avi; *.mp4" gives two
    // patterns and no empty ones.
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    return types.split(separators, Qt::SkipEmptyParts);
}

QRegularExpression FileSelectionFilter::compiled(const QStringList &patterns)
{
    // Each pattern's expression is anchored on its own, so the alternatives
    // match exactly what the patterns one by one would.
    QStringList alternatives;
    for (const QString &pattern : patterns)
        alternatives << QStringLiteral("(?:%1)").arg(QRegularExpression::wildcardToRegularExpression(pattern));
    // No pattern: an expression that matches nothing.
    const QString expression = alternatives.isEmpty() ? QStringLiteral("(?!)")
                                                      : alternatives.join(QLatin1Char('|'));
    QRegularExpression re(expression, QRegularExpression::CaseInsensitiveOption);
    re.optimize();
    return re;
}

bool FileSelectionFilter::matches(const QString &fileName, const QStringList &patterns)
{
    // This overload builds the expression again on each call, so each name checked pays for
    // compiling every pattern.
    return matches(fileName, compiled(patterns));
}

bool FileSelectionFilter::matches(const QString &fileName, const QRegularExpression &compiled)
{
    return compiled.match(fileName).hasMatch();
}
