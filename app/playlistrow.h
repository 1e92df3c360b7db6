#pragma once

#include <QIcon>
#include <QString>
#include <QTreeWidgetItem>

#include <array>
#include <memory>

// One row of the playlist. A plain item keeps a list of every column's
// display data and another of every column's other data, however little a
// column holds; a long list then costs several times its texts. This row
// keeps its texts alone (equal ones shared with the record they come from
// and with other rows; the tags' columns only once one of them is set) and
// the icon of its type, and gives them out as the columns' display and
// decoration.
class PlaylistRow : public QTreeWidgetItem
{
public:
    static constexpr int columns = 10;
    // The column that shows the type's icon.
    static constexpr int iconColumn = 1;

    // The texts of every column but the icon's, in column order.
    PlaylistRow(const std::array<QString, columns> &texts, const QIcon &icon);

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;

private:
    QString text(int column) const;
    // The place of the column's text; null for the tags' columns while none is set.
    QString *place(int column);

    QString m_fullName;
    QString m_name;
    QString m_type;
    QString m_size;
    QString m_playTime;
    // Artist, album, title, track.
    std::unique_ptr<std::array<QString, 4>> m_tags;
    QIcon m_icon;
};
