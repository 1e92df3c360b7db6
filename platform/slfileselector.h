#pragma once

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <future>

class QKeyEvent;
class QShowEvent;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// The base of the entry filters: the selector asks it about every entry.
class SlFileSelectorFilter : public QObject
{
    Q_OBJECT
public:
    explicit SlFileSelectorFilter(QObject *parent = nullptr, const char *name = nullptr);
    ~SlFileSelectorFilter() override;

    virtual bool isAddToList(QFileInfo &entry) const;
};

// A folder browser: folders first, then the files the filter lets through.
// Activating a folder opens it, activating a file selects it.
class SlFileSelector : public QWidget
{
    Q_OBJECT
public:
    // startDir empty: the document folder. types is not used.
    SlFileSelector(const QString &startDir, const QString &types,
                   QWidget *parent = nullptr, const char *name = nullptr);
    ~SlFileSelector() override;

    // Lists again through the new filter; the selector does not own it.
    void setFilter(SlFileSelectorFilter *filter);
    SlFileSelectorFilter *filter() const;
    void setListView();

    QDir currentDir() const;
    void setCurrentDir(const QString &path);
    // The path of the highlighted entry, a file or a folder ("" when none).
    QString currentFile(bool onlyFiles = false) const;
    // Moves the highlight down one entry; false at the end.
    bool setSelectedNext(bool wrap = false);
    bool setSelected(const QString &name);
    // Lists the current folder again.
    void reread();

    // The list shown; tests and key handling reach its entries.
    QTreeWidget *listWidget() const;

signals:
    void fileSelected(const QFileInfo &file);
    void dirOpened(const QDir &dir);
    // Every key press on the list; a receiver sets the flag to say it took it.
    void keyPressed(QKeyEvent *event, bool &handled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void activate(QTreeWidgetItem *item);
    void listLater();
    void ensureListed() const;
    QString highlightedPath(bool onlyFiles) const;
    // A listing lists the folders at once and the files a share at a time
    // through the event loop, so that a folder of thousands of files does
    // not hold the window; whoever asks about the entries gets them all.
    // The folder is read beside the window; true once its entries are in
    // (waiting for them when asked to).
    void beginListing();
    bool takeEntries(bool wait);
    void listMoreFiles(qint64 forMs);
    void finishListing();
    struct Entries
    {
        QFileInfoList folders;
        QFileInfoList files;
    };
    std::future<Entries> m_reading;
    bool m_readingActive = false;

    QTreeWidget *m_list = nullptr;
    // Not owned; a filter deleted by its owner counts as none.
    QPointer<SlFileSelectorFilter> m_filter;
    QDir m_dir;
    // The list does not show the current folder and filter yet.
    bool m_stale = false;
    // The files of the listing under way, and how far they are listed.
    QFileInfoList m_files;
    qsizetype m_nextFile = 0;
    // The entry to highlight again once it is listed, and the row the
    // listing highlighted meanwhile (a user who moved on is left there).
    QString m_highlight;
    QTreeWidgetItem *m_placed = nullptr;
    QTimer *m_more = nullptr;
};
