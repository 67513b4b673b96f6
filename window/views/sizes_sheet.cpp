/*
 * Builds a dialog that shows an icon's pictures pixel for pixel, or a text saying why there are
 * none. The constructor fills a scrolling grid in two passes over the same pictures, first the
 * small ones magnified and then all at actual size, each on a light and a dark background. Every
 * picture is a TruePixelsImage, which sizes itself for the screen's density at construction and
 * checks that density again whenever it paints. The grid has to be complete before the dialog
 * takes its first size from it.
 */
#include "window/views/sizes_sheet.hpp"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "window/drawing/palette_colours.hpp"
#include "window/texts.hpp"
#include "window/views/symbol_buttons.hpp"
#include "window/views/text_style.hpp"

namespace glyphmill::window::views {

namespace {

constexpr int columnSpacing = 12;
constexpr int rowSpacing = 8;
constexpr int sectionGap = 20;
// How much of the screen the sheet may take at first; the rest scrolls.
constexpr qreal screenShare = 0.85;

// The small entries, where a 1024 px design most often loses its shape.
bool shownMagnified(const SheetPicture& entry)
{
    // Pixels count here, not points: 16 @2x and 32 @1x both come to 32 and are shown, while 32 @2x
    // comes to 64 and is not.
    const int pixels = entry.points * entry.scale;
    return pixels == 16 || pixels == 32;
}

QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Keeps a file name or message that contains markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(sizedFont(*label, pixelSize, weight));
    return label;
}

// "16 × 16 @2x" over its pixels, "32 × 32 píxeles", beside the entry's two pictures.
QWidget* entryCaption(const SheetPicture& entry, QWidget* parent)
{
    auto* caption = new QWidget(parent);
    auto* lines = new QVBoxLayout(caption);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(textLabel(texts::sizeName(entry.points, entry.scale), 13, QFont::DemiBold, caption), 0,
                     Qt::AlignRight);
    QLabel* pixels = textLabel(texts::pixelSizeName(entry.points * entry.scale), 11, QFont::Normal, caption);
    setTextColour(*pixels, drawing::colours::secondary(caption->palette()));
    lines->addWidget(pixels, 0, Qt::AlignRight);
    return caption;
}

}  // namespace

TruePixelsImage::TruePixelsImage(QImage image, int magnification, const QColor& background, QWidget* parent)
    : QLabel(parent), image_(std::move(image)), magnification_(magnification), background_(background)
{
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    QPalette own = palette();
    // All three groups get the colour, so the background stays the same when the window is
    // inactive or the label disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        own.setColor(group, QPalette::Window, background_);
    setPalette(own);
    setBackgroundRole(QPalette::Window);
    // Sets the fixed size before the first paint, because the sheet measures its grid while it is
    // still being built.
    fitToDensity();
}

void TruePixelsImage::fitToDensity()
{
    const qreal ratio = devicePixelRatioF();
    // The stored ratio starts at 0, so the first call goes through. Later calls stop here unless
    // the density changed, which keeps paintEvent from setting a new pixmap, and so asking for
    // another paint, every time.
    if (ratio == fittedRatio_)
        return;
    fittedRatio_ = ratio;
    // One device pixel for each of the picture's, or a square of them: never smoothed.
    const QImage shown = magnification_ == 1 ? image_
                                             : image_.scaled(image_.size() * magnification_, Qt::IgnoreAspectRatio,
                                                             Qt::FastTransformation);
    QPixmap pixmap = QPixmap::fromImage(shown);
    pixmap.setDevicePixelRatio(ratio);
    setPixmap(pixmap);
    // Rounded up so that no pixel is cut off: 16 pixels at a ratio of 1.5 need 10.67 points, so
    // 11, and 35 with the padding on both sides.
    const QSize points(int(std::ceil(shown.width() / ratio)), int(std::ceil(shown.height() / ratio)));
    setFixedSize(points + QSize(2 * padding, 2 * padding));
}

void TruePixelsImage::paintEvent(QPaintEvent* event)
{
    // Moved to a screen of another density, the picture keeps its true pixels.
    fitToDensity();
    QLabel::paintEvent(event);
}

SizesSheet::SizesSheet(const SizesSheetContent& content, QWidget* window) : QDialog(window)
{
    setWindowTitle(content.fileName);
    setAccessibleName(content.fileName);
    setWindowModality(Qt::WindowModal);

    auto* root = new QVBoxLayout(this);
    root->addWidget(textLabel(content.fileName, 15, QFont::DemiBold, this));

    if (!content.problem.isEmpty()) {
        QLabel* problem = textLabel(content.problem, 13, QFont::Normal, this);
        problem->setWordWrap(true);
        problem->setAccessibleName(content.problem);
        root->addWidget(problem, 1);
    } else {
        // Has no parent yet; the scroll area takes ownership in setWidget.
        auto* sheet = new QWidget;
        auto* grid = new QGridLayout(sheet);
        grid->setHorizontalSpacing(columnSpacing);
        grid->setVerticalSpacing(rowSpacing);
        grid->setColumnStretch(1, 1);
        int row = 0;
        // Appends a heading, a small gap and one row for each picture, moving the shared row
        // counter on. With three small pictures the first pass uses rows 0 to 4; the second then
        // puts its gap in row 5 and its heading in row 6.
        const auto section = [&](const QString& heading, int times, bool onlyMagnified) {
            if (row > 0)
                grid->setRowMinimumHeight(row++, sectionGap);
            grid->addWidget(textLabel(heading, 13, QFont::DemiBold, sheet), row++, 0, 1, 2);
            grid->setRowMinimumHeight(row++, 6);
            for (const SheetPicture& entry : content.pictures) {
                if (onlyMagnified && !shownMagnified(entry))
                    continue;
                grid->addWidget(entryCaption(entry, sheet), row, 0, Qt::AlignRight | Qt::AlignVCenter);
                // Each picture's light and dark side by side, as close as they can be.
                auto* pair = new QWidget(sheet);
                auto* sides = new QHBoxLayout(pair);
                sides->setContentsMargins(0, 0, 0, 0);
                sides->setSpacing(columnSpacing);
                // Light is created before dark, and images() returns the widgets in the order they
                // were created.
                for (const bool dark : {false, true}) {
                    auto* shown =
                        new TruePixelsImage(entry.image, times, dark ? darkBackground : lightBackground, pair);
                    shown->setAccessibleName(texts::sizeName(entry.points, entry.scale));
                    shown->setAccessibleDescription(texts::sizesPictureDescription(times != 1, dark));
                    sides->addWidget(shown);
                }
                sides->addStretch(1);
                grid->addWidget(pair, row, 1);
                ++row;
            }
        };
        section(texts::sizesMagnifiedHeading, magnification, true);
        section(texts::sizesActualHeading, 1, false);
        // The empty row after the last picture takes any spare height, so the rows above are not
        // spread apart.
        grid->setRowStretch(row, 1);

        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(sheet);
        // Arrows and Page keys scroll it once Tab reaches it.
        scroll->setFocusPolicy(Qt::StrongFocus);
        root->addWidget(scroll, 1);

        // As large as the pictures need, within most of the screen; the rest scrolls.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // Measured only now that both sections are filled. The width allows for a vertical scroll
        // bar, so its appearance does not force a horizontal one.
        const QSize wanted = sheet->sizeHint() + QSize(bar + 2 * root->contentsMargins().left(), 0);
        const QScreen* screen = window ? window->screen() : this->screen();
        // On a screen with 1920 × 1080 available this allows 1632 × 918; the fixed size serves
        // when no screen is known.
        const QSize room = screen ? screen->availableGeometry().size() * screenShare : QSize(1000, 700);
        const int chrome = 150;  // the heading and the button row
        resize(std::min(wanted.width(), room.width()), std::min(sheet->sizeHint().height() + chrome, room.height()));
    }

    auto* buttons = new QDialogButtonBox(this);
    close_ = buttons->addButton(texts::sizesCloseButton, QDialogButtonBox::AcceptRole);
    close_->setAccessibleName(texts::sizesCloseButton);
    close_->setDefault(true);
    pressOnReturn(*close_);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    root->addWidget(buttons);
    // The scroll area comes earlier in Tab order, so the button is given the focus explicitly.
    close_->setFocus(Qt::OtherFocusReason);
}

SizesSheet* SizesSheet::openOver(QWidget* window, const SizesSheetContent& content)
{
    auto* sheet = new SizesSheet(content, window);
    // The sheet is deleted after it closes, so a caller must not use the returned pointer beyond
    // that point.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

QList<TruePixelsImage*> SizesSheet::images() const
{
    // Searches all descendants, since the pictures sit several levels down inside the scroll area;
    // the list is empty when the sheet shows a problem text.
    return findChildren<TruePixelsImage*>();
}

}  // namespace glyphmill::window::views
