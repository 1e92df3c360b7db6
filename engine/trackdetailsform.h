#pragma once

#include <QDialog>

#include <memory>

class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QLabel;

namespace Ui {
class TrackDetailsForm;
}

// The media-information dialog: three boxes of labels, nothing to edit. The
// designer form's widgets are reachable under their object names, so the
// main window can fill the value labels (the ones ending in _label).
class TrackDetailsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TrackDetailsForm(QWidget *parent = nullptr, const char *name = nullptr,
                              bool modal = false, Qt::WindowFlags flags = {});
    ~TrackDetailsForm() override;

    QGroupBox *GroupBox3 = nullptr;
    QLabel *TextLabel17 = nullptr;
    QLabel *TextLabel19 = nullptr;
    QLabel *TextLabel21 = nullptr;
    QLabel *TextLabel23 = nullptr;
    QLabel *labelComment = nullptr;
    QLabel *comment_label = nullptr;
    QLabel *title_label = nullptr;
    QLabel *album_label = nullptr;
    QLabel *artist_label = nullptr;
    QLabel *year_label = nullptr;
    QLabel *TextLabel23_2 = nullptr;
    QLabel *length_label = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *TextLabel9 = nullptr;
    QLabel *TextLabel11 = nullptr;
    QLabel *TextLabel13 = nullptr;
    QLabel *achans_label = nullptr;
    QLabel *TextLabel15 = nullptr;
    QLabel *arate_label = nullptr;
    QLabel *acodec_label = nullptr;
    QLabel *abitrate_label = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *TextLabel3 = nullptr;
    QLabel *TextLabel1 = nullptr;
    QLabel *size_label = nullptr;
    QLabel *vbitrate_label = nullptr;
    QLabel *TextLabel5 = nullptr;
    QLabel *TextLabel7 = nullptr;
    QLabel *fps_label = nullptr;
    QLabel *vformat_label = nullptr;
    // Close: the dialog only shows.
    QDialogButtonBox *buttonBox = nullptr;
    QGridLayout *TrackDetailsFormLayout = nullptr;
    QGridLayout *GroupBox3Layout = nullptr;
    QGridLayout *GroupBox2Layout = nullptr;
    QGridLayout *GroupBox1Layout = nullptr;

private:
    std::unique_ptr<Ui::TrackDetailsForm> ui;
};
