#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTreeWidget>

#include "mediainfo.h"

class QKeyEvent;
class QMouseEvent;

// The playlist: a flat, unsorted list of ten columns, the first holding the
// hidden full name that identifies a row everywhere in the program.
class PlaylistView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit PlaylistView(QWidget *parent = nullptr);
    ~PlaylistView() override;

    void addToPlaylist(const QString &fullName, MediaInfo info);
    // Appends many rows in one insertion and returns the last one (null for
    // none); the current row is left to the caller.
    QTreeWidgetItem *addRows(const QList<QPair<QString, MediaInfo>> &rows);
    void removeCurrent();
    // A row holding the full name, or null; without a scan of the rows.
    QTreeWidgetItem *rowFor(const QString &fullName) const;
    const QStringList &columnNames() const;

    // Columns in automatic width take the width of their texts again, after
    // rows' texts changed (tags read later); a column the user or the
    // settings sized keeps its width.
    void remeasureColumns();

    // The texts of columns 2 to 9 of a row for the name and its record.
    static QStringList columnTexts(const QString &fullName, const MediaInfo &info);

public slots:
    void up();
    void down();
    void scrollBy(int dx, int dy);

signals:
    // Every key press, before the list's own handling; the flag is not read back.
    void keyPressed(QKeyEvent *event, bool &accepted);
    // The current row changed; null when there is none.
    void currentRowChanged(QTreeWidgetItem *item);
    // A tap; null when it hit no row.
    void rowClicked(QTreeWidgetItem *item);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void reportCurrent(QTreeWidgetItem *item);
    QTreeWidgetItem *newRow(const QString &fullName, const MediaInfo &info);
    // A column in automatic width is measured once, with the first rows it
    // gets, and keeps that width; a column the user or the settings sized is
    // never widened by the texts of new rows.
    void fixColumnWidths();
    void indexRows(int first, int last, int delta);
    // Automatic-width columns -> the width they were last measured at; one
    // sized otherwise since then is no longer automatic.
    QHash<int, int> m_measured;

    // Full name -> the rows that hold it, kept by the model's insertions and
    // removals (rows always get their name before they are inserted).
    QHash<QString, QList<QTreeWidgetItem *>> rowsByName;

    QTreeWidgetItem *lastItem = nullptr;
    QStringList m_columnNames;
    // The row last reported through currentRowChanged, to report each change once.
    QTreeWidgetItem *m_reported = nullptr;
};
