/*
 * Builds the read-only media-information dialog from its designer form and copies each form
 * widget's pointer into the public member of the same name, so the main window can fill the value
 * labels without reaching into the form. The constructor also sets the dialog's behaviour: the
 * group boxes' alignment, the long-text handling of every value label, and how the button box
 * closes the dialog.
 */
#include "trackdetailsform.h"

#include "elidedtext.h"
#include "ui_trackdetailsform.h"

#include <QDialogButtonBox>
#include <QLabel>

TrackDetailsForm::TrackDetailsForm(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(std::make_unique<Ui::TrackDetailsForm>())
{
    ui->setupUi(this);
    // A null name falls back to "TrackDetailsForm" as the object name.
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TrackDetailsForm"));
    setModal(modal);
    // These copies must come after setupUi, because setupUi creates the widgets they point to.
    GroupBox3 = ui->GroupBox3;
    TextLabel17 = ui->TextLabel17;
    TextLabel19 = ui->TextLabel19;
    TextLabel21 = ui->TextLabel21;
    TextLabel23 = ui->TextLabel23;
    labelComment = ui->labelComment;
    comment_label = ui->comment_label;
    title_label = ui->title_label;
    album_label = ui->album_label;
    artist_label = ui->artist_label;
    year_label = ui->year_label;
    TextLabel23_2 = ui->TextLabel23_2;
    length_label = ui->length_label;
    GroupBox2 = ui->GroupBox2;
    TextLabel9 = ui->TextLabel9;
    TextLabel11 = ui->TextLabel11;
    TextLabel13 = ui->TextLabel13;
    achans_label = ui->achans_label;
    TextLabel15 = ui->TextLabel15;
    arate_label = ui->arate_label;
    acodec_label = ui->acodec_label;
    abitrate_label = ui->abitrate_label;
    GroupBox1 = ui->GroupBox1;
    TextLabel3 = ui->TextLabel3;
    TextLabel1 = ui->TextLabel1;
    size_label = ui->size_label;
    vbitrate_label = ui->vbitrate_label;
    TextLabel5 = ui->TextLabel5;
    TextLabel7 = ui->TextLabel7;
    fps_label = ui->fps_label;
    vformat_label = ui->vformat_label;
    buttonBox = ui->buttonBox;
    // The button box closes the dialog by rejecting it; nothing is connected to accepted, so
    // exec() ends with QDialog::Rejected.
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    TrackDetailsFormLayout = ui->TrackDetailsFormLayout;
    GroupBox3Layout = ui->GroupBox3Layout;
    GroupBox2Layout = ui->GroupBox2Layout;
    GroupBox1Layout = ui->GroupBox1Layout;
    // The boxes keep their labels at the top when the dialog grows.
    GroupBox3Layout->setAlignment(Qt::AlignTop);
    GroupBox2Layout->setAlignment(Qt::AlignTop);
    GroupBox1Layout->setAlignment(Qt::AlignTop);
    // Tags and formats are the file's own and of any length; the dialog is
    // as wide as the screen allows, and what does not fit is in a tool tip.
    for (QLabel *value : {title_label, album_label, artist_label, year_label, comment_label, length_label,
                          size_label, vbitrate_label, vformat_label, fps_label, achans_label,
                          acodec_label, arate_label, abitrate_label})
        ElidedText::keepWithin(value);
}

// Defaulted here, where Ui::TrackDetailsForm is a complete type, so the unique_ptr can delete it;
// the header only forward-declares it.
TrackDetailsForm::~TrackDetailsForm() = default;
