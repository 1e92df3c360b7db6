#pragma once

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
    void removeCurrent();
    const QStringList &columnNames() const;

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

    QTreeWidgetItem *lastItem = nullptr;
    QStringList m_columnNames;
    // The row last reported through currentRowChanged, to report each change once.
    QTreeWidgetItem *m_reported = nullptr;
};
