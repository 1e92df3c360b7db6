/*
 * Each row keeps its column texts in named fields plus a tag array that is allocated only when a
 * tag column first gets a text, and keeps one icon. place() gives the slot to write, allocating
 * the tag array if needed, while text() reads without allocating. data() and setData() serve the
 * display and edit roles from these slots and the decoration role of the icon column from the
 * icon; every other role or column goes to the base item.
 */
#include "playlistrow.h"

namespace {

// The tags' columns, in the order they are kept; -1 for any other column.
int tagIndex(int column)
{
    // Columns 5, 6, 7 and 9 map to tag slots 0 to 3; column 8, between them, is the play time.
    switch (column) {
    case 5: return 0;
    case 6: return 1;
    case 7: return 2;
    case 9: return 3;
    default: return -1;
    }
}

} // namespace

PlaylistRow::PlaylistRow(const std::array<QString, columns> &texts, const QIcon &icon)
    : QTreeWidgetItem(UserType), m_icon(icon)
{
    for (int column = 0; column < columns; ++column) {
        // Skipping empty texts leaves a row whose tags are all empty without a tag array.
        if (column == iconColumn || texts[size_t(column)].isEmpty())
            continue;
        if (QString *at = place(column))
            *at = texts[size_t(column)];
    }
}

QString *PlaylistRow::place(int column)
{
    switch (column) {
    case 0: return &m_fullName;
    case 2: return &m_name;
    case 3: return &m_type;
    case 4: return &m_size;
    case 8: return &m_playTime;
    default: break;
    }
    const int tag = tagIndex(column);
    if (tag < 0)
        return nullptr;
    if (!m_tags)
        m_tags = std::make_unique<std::array<QString, 4>>();
    return &(*m_tags)[size_t(tag)];
}

QString PlaylistRow::text(int column) const
{
    switch (column) {
    case 0: return m_fullName;
    case 2: return m_name;
    case 3: return m_type;
    case 4: return m_size;
    case 8: return m_playTime;
    default: break;
    }
    const int tag = tagIndex(column);
    // An unset tag reads as an empty string, and reading it does not allocate.
    return tag >= 0 && m_tags ? (*m_tags)[size_t(tag)] : QString();
}

QVariant PlaylistRow::data(int column, int role) const
{
    if (column >= 0 && column < columns) {
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && column != iconColumn)
            return text(column);
        if (role == Qt::DecorationRole && column == iconColumn)
            return m_icon;
    }
    return QTreeWidgetItem::data(column, role);
}

void PlaylistRow::setData(int column, int role, const QVariant &value)
{
    if (column >= 0 && column < columns) {
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && column != iconColumn) {
            const QString given = value.toString();
            // Writing an equal text does nothing: no change signal, and an empty text does not
            // allocate the tag array.
            if (text(column) == given)
                return;
            *place(column) = given;
            emitDataChanged();
            return;
        }
        if (role == Qt::DecorationRole && column == iconColumn) {
            m_icon = value.value<QIcon>();
            emitDataChanged();
            return;
        }
    }
    QTreeWidgetItem::setData(column, role, value);
}
