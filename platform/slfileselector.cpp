#include "slfileselector.h"

#include "doclnk.h"
#include "qpeapplication.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum Role { PathRole = Qt::UserRole, KindRole };
enum Kind { UpEntry, FolderEntry, FileEntry };

QString startFolder(const QString &startDir)
{
    if (!startDir.isEmpty() && QFileInfo(startDir).isDir())
        return QFileInfo(startDir).absoluteFilePath();
    const QString docs = QPEApplication::documentDir();
    if (QFileInfo(docs).isDir())
        return docs;
    return QDir::homePath();
}

} // namespace

SlFileSelectorFilter::SlFileSelectorFilter(QObject *parent, const char *name)
    : QObject(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

SlFileSelectorFilter::~SlFileSelectorFilter() = default;

bool SlFileSelectorFilter::isAddToList(QFileInfo &entry) const
{
    Q_UNUSED(entry);
    return true;
}

SlFileSelector::SlFileSelector(const QString &startDir, const QString &types, QWidget *parent,
                               const char *name)
    : QWidget(parent)
{
    Q_UNUSED(types);
    if (name)
        setObjectName(QString::fromLatin1(name));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("fileList"));
    m_list->setColumnCount(1);
    m_list->setHeaderLabels(QStringList() << tr("Name"));
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setSortingEnabled(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setSectionResizeMode(QHeaderView::Stretch);
    m_list->installEventFilter(this);
    connect(m_list, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item, int) { activate(item); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    setFocusProxy(m_list);

    m_dir = QDir(startFolder(startDir));
    // Listed when first shown or asked about: a window may carry the page
    // for a long time before anyone looks at it.
    m_stale = true;
}

SlFileSelector::~SlFileSelector() = default;

void SlFileSelector::setFilter(SlFileSelectorFilter *filter)
{
    m_filter = filter;
    listLater();
}

SlFileSelectorFilter *SlFileSelector::filter() const
{
    return m_filter;
}

void SlFileSelector::setListView()
{
    // The list is the only presentation this selector has.
}

QDir SlFileSelector::currentDir() const
{
    return m_dir;
}

void SlFileSelector::setCurrentDir(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.isDir())
        return;
    m_dir = QDir(fi.absoluteFilePath());
    listLater();
}

void SlFileSelector::listLater()
{
    if (isVisible())
        reread();
    else
        m_stale = true;
}

void SlFileSelector::ensureListed() const
{
    if (m_stale)
        const_cast<SlFileSelector *>(this)->reread();
}

void SlFileSelector::showEvent(QShowEvent *event)
{
    ensureListed();
    QWidget::showEvent(event);
}

QString SlFileSelector::currentFile(bool onlyFiles) const
{
    ensureListed();
    return highlightedPath(onlyFiles);
}

QString SlFileSelector::highlightedPath(bool onlyFiles) const
{
    const QTreeWidgetItem *item = m_list->currentItem();
    if (!item)
        return QString();
    const int kind = item->data(0, KindRole).toInt();
    if (kind == UpEntry || (onlyFiles && kind != FileEntry))
        return QString();
    return item->data(0, PathRole).toString();
}

bool SlFileSelector::setSelectedNext(bool wrap)
{
    ensureListed();
    const int count = m_list->topLevelItemCount();
    if (count == 0)
        return false;
    QTreeWidgetItem *item = m_list->currentItem();
    int row = item ? m_list->indexOfTopLevelItem(item) + 1 : 0;
    if (row >= count) {
        if (!wrap)
            return false;
        row = 0;
    }
    m_list->setCurrentItem(m_list->topLevelItem(row));
    m_list->scrollToItem(m_list->currentItem());
    return true;
}

bool SlFileSelector::setSelected(const QString &name)
{
    ensureListed();
    const QString wanted = QFileInfo(name).isAbsolute() ? QDir::cleanPath(name)
                                                        : m_dir.absoluteFilePath(name);
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        if (item->data(0, KindRole).toInt() != UpEntry
            && item->data(0, PathRole).toString() == wanted) {
            m_list->setCurrentItem(item);
            m_list->scrollToItem(item);
            return true;
        }
    }
    return false;
}

void SlFileSelector::reread()
{
    m_stale = false;
    const QString highlighted = highlightedPath(false);
    m_list->clear();

    const QString path = m_dir.absolutePath();
    QList<QTreeWidgetItem *> items;
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    if (!m_dir.isRoot()) {
        auto *up = new QTreeWidgetItem(QStringList() << QStringLiteral(".."));
        up->setData(0, PathRole, QFileInfo(path).absolutePath());
        up->setData(0, KindRole, UpEntry);
        up->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogToParent));
        items.append(up);
    }

    const QDir::SortFlags sort = QDir::Name | QDir::IgnoreCase;
    const QFileInfoList folders = m_dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, sort);
    for (const QFileInfo &fi : folders) {
        auto *item = new QTreeWidgetItem(QStringList() << fi.fileName());
        item->setData(0, PathRole, fi.absoluteFilePath());
        item->setData(0, KindRole, FolderEntry);
        item->setIcon(0, folderIcon);
        items.append(item);
    }
    const QFileInfoList files = m_dir.entryInfoList(QDir::Files, sort);
    for (const QFileInfo &entry : files) {
        QFileInfo fi(entry);
        if (m_filter && !m_filter->isAddToList(fi))
            continue;
        auto *item = new QTreeWidgetItem(QStringList() << fi.fileName());
        item->setData(0, PathRole, fi.absoluteFilePath());
        item->setData(0, KindRole, FileEntry);
        item->setIcon(0, DocLnk(fi.fileName()).pixmap());
        items.append(item);
    }
    m_list->addTopLevelItems(items);

    // The highlight stays on the entry it was on, else goes to the first
    // entry after "..".
    QTreeWidgetItem *current = items.isEmpty() ? nullptr : items.first();
    if (current && current->data(0, KindRole).toInt() == UpEntry && items.size() > 1)
        current = items.at(1);
    for (QTreeWidgetItem *item : items) {
        if (!highlighted.isEmpty() && item->data(0, KindRole).toInt() != UpEntry
            && item->data(0, PathRole).toString() == highlighted) {
            current = item;
            break;
        }
    }
    if (current) {
        m_list->setCurrentItem(current);
        m_list->scrollToItem(current);
    }
}

QTreeWidget *SlFileSelector::listWidget() const
{
    ensureListed();
    return m_list;
}

bool SlFileSelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool forwarded = isSignalConnected(QMetaMethod::fromSignal(&SlFileSelector::keyPressed));
        bool handled = false;
        key->accept();
        emit keyPressed(key, handled);
        const bool opens = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // A receiver that left the press accepted has acted on it: the list's
        // own handling, its type-ahead search above all, must not act on the
        // same key and move the highlight away from where the action left it.
        if (handled || (forwarded && key->isAccepted() && !opens))
            return true;
        if (opens) {
            // The list uses Return itself; it must not reach a dialog around
            // the selector as well and confirm it.
            activate(m_list->currentItem());
            return true;
        }
        // The list gets the press as it arrived.
        key->accept();
    }
    return QWidget::eventFilter(watched, event);
}

void SlFileSelector::activate(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const int kind = item->data(0, KindRole).toInt();
    const QString path = item->data(0, PathRole).toString();
    if (kind == FileEntry) {
        emit fileSelected(QFileInfo(path));
        return;
    }
    const QString from = m_dir.absolutePath();
    if (!QFileInfo(path).isDir())
        return;
    m_dir = QDir(path);
    reread();
    // Going up highlights the folder just left.
    if (kind == UpEntry)
        setSelected(from);
    emit dirOpened(m_dir);
}
