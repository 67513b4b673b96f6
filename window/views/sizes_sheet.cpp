/*
 * Shows the pictures of an icon file as tiles in wrapping rows, at their true pixels where they
 * are small enough, and lets a drawing be given to or taken from one size. A tile reports being
 * chosen or dropped on; the sheet keeps the index of the current tile, and its buttons act on that
 * one. A drop or a removal marks the sheet busy before its handler is called, and showContent or
 * showProblem ends that state. Content that carries a problem gives a reduced sheet with a message
 * and a close button, so the later updates first test whether the tile area exists.
 */
#include "window/views/sizes_sheet.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>

#include "window/drawing/palette_colours.hpp"
#include "window/texts.hpp"
#include "window/views/accessibility.hpp"
#include "window/views/flow_layout.hpp"
#include "window/views/symbol_buttons.hpp"
#include "window/views/text_style.hpp"

namespace glyphmill::window::views {

namespace {

constexpr int tileSpacing = 12;
// Also the room the focus ring is drawn in, so it has to stay wider than the ring's 2 units.
constexpr int tileMargin = 3;
// Room the desktop's frame and panels may take around the sheet.
const QSize frameAllowance(24, 40);

// The small entries, where a 1024 px design most often loses its shape.
bool shownMagnified(const SheetPicture& entry)
{
    return entry.pixels() == 16 || entry.pixels() == 32;
}

bool shownReduced(const SheetPicture& entry)
{
    return entry.pixels() > SizesSheet::largestTrueSide;
}

QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(sizedFont(*label, pixelSize, weight));
    return label;
}

// A tile is one image to assistive technology: its pictures and caption are what its name and
// description say, not nodes of their own to be read again.
class SizeTileAccessible final : public QAccessibleWidget {
public:
    explicit SizeTileAccessible(QWidget* tile) : QAccessibleWidget(tile, QAccessible::Graphic) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// Qt asks the factory about objects of every kind; null leaves the others to the next factory or
// to Qt's own interfaces.
QAccessibleInterface* tileInterface(const QString&, QObject* object)
{
    if (auto* tile = qobject_cast<SizeTile*>(object))
        return new SizeTileAccessible(tile);
    return nullptr;
}

void installTileAccessibility()
{
    // The static's initialiser runs on the first call, so the factory is in place before the first
    // tile can be asked for its interface, and later tiles skip this.
    static const bool installed = [] {
        QAccessible::installFactory(&tileInterface);
        return true;
    }();
    (void)installed;
}

// Scrolls up and down only, and only when the tiles in the rows its width gives are taller than
// it: the bar is decided from that, since with a bar the rows may wrap into one more and want it
// either way.
class TileScrollArea final : public QScrollArea {
public:
    explicit TileScrollArea(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The tiles are the Tab stops; the area itself would be a silent one.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The policy is set before the base class lays out its bars. It is measured at the full
        // width, with or without a bar showing, so the answer does not depend on the one before.
        // Until setWidget there is nothing to measure.
        if (widget()) {
            const bool fits = widget()->heightForWidth(width()) <= height();
            setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
        }
        QScrollArea::resizeEvent(event);
    }
};

}  // namespace

// The picture is kept at its own size, so each screen density is rendered from the original and
// not from an earlier scaling. Filling the background puts the chosen colour behind the picture's
// transparent parts.
TruePixelsImage::TruePixelsImage(QImage image, int shownSide, const QColor& background, QWidget* parent)
    : QLabel(parent), image_(std::move(image)), shownSide_(shownSide)
{
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setBackground(background);
    fitToDensity();
}

void TruePixelsImage::setBackground(const QColor& background)
{
    background_ = background;
    QPalette own = palette();
    // Set in all three groups, or the colour behind the picture would change when the window loses
    // the focus or is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        own.setColor(group, QPalette::Window, background_);
    setPalette(own);
    setBackgroundRole(QPalette::Window);
}

void TruePixelsImage::fitToDensity()
{
    const qreal ratio = devicePixelRatioF();
    // paintEvent comes through here on every paint. Without this return, setting the pixmap would
    // ask for another paint each time, without end.
    if (ratio == fittedRatio_)
        return;
    fittedRatio_ = ratio;
    // One device pixel for each of the picture's, or a square of them: never smoothed. Only a
    // picture too large to show whole is smoothed down.
    const QSize side(shownSide_, shownSide_);
    const QImage shown = side == image_.size() ? image_
                         : magnification() > 0 ? image_.scaled(side, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                               : image_.scaled(side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(shown);
    pixmap.setDevicePixelRatio(ratio);
    setPixmap(pixmap);
    // Rounded up so that no edge is cut off: 32 pixels at a ratio of 1.5 are 21.33 units, which
    // takes 22; at a ratio of 2 they take exactly 16.
    const QSize points(int(std::ceil(shown.width() / ratio)), int(std::ceil(shown.height() / ratio)));
    setFixedSize(points + QSize(2 * padding, 2 * padding));
}

void TruePixelsImage::paintEvent(QPaintEvent* event)
{
    // Moved to a screen of another density, the picture keeps its true pixels.
    fitToDensity();
    QLabel::paintEvent(event);
}

SizeTile::SizeTile(const SheetPicture& entry, const QColor& background, QWidget* parent)
    : QFrame(parent), entry_(entry)
{
    installTileAccessibility();
    // Strong focus takes both Tab and a click, and either one makes the tile current through
    // focusInEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(texts::sizeName(entry.points, entry.scale));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(tileMargin, tileMargin, tileMargin, tileMargin);
    column->setSpacing(2);
    auto* pictures = new QHBoxLayout;
    pictures->setSpacing(6);
    const int pixels = entry.pixels();
    // A 16 or 32 pixel entry gets two pictures, the enlarged one first and the true one beside it,
    // both standing on the same bottom line.
    if (shownMagnified(entry))
        pictures->addWidget(new TruePixelsImage(entry.image, pixels * SizesSheet::magnification, background, this), 0,
                            Qt::AlignBottom);
    pictures->addWidget(
        new TruePixelsImage(entry.image, shownReduced(entry) ? SizesSheet::reducedSide : pixels, background, this), 0,
        Qt::AlignBottom);
    pictures->addStretch(1);
    column->addLayout(pictures);

    column->addWidget(textLabel(texts::sizeName(entry.points, entry.scale), 13, QFont::DemiBold, this));
    QStringList notes{texts::pixelSizeName(pixels)};
    if (shownReduced(entry))
        notes << texts::sizesReducedNote(SizesSheet::reducedSide);
    for (const QString& note : notes) {
        QLabel* line = textLabel(note, 11, QFont::Normal, this);
        setTextColour(*line, drawing::colours::secondary(palette()));
        column->addWidget(line);
    }
    column->addStretch(1);

    // A sticker over the pictures' corner, so a mark takes no room the sheet was measured without.
    if (entry.drawn) {
        auto* mark = new QLabel(texts::drawnMark, this);
        mark->setObjectName(QStringLiteral("drawnMark"));
        mark->setFont(sizedFont(*mark, 10, QFont::DemiBold));
        const QColor accent = drawing::colours::accent(palette());
        mark->setStyleSheet(QStringLiteral("QLabel#drawnMark { background: %1; color: %2; border-radius: 3px; "
                                           "padding: 1px 4px; }")
                                .arg(accent.name(), palette().color(QPalette::HighlightedText).name()));
        // The mark is in no layout, so it has to take its size from its own text and style, after
        // the style sheet has set the padding.
        mark->adjustSize();
        mark->move(tileMargin + 2, tileMargin + 2);
        mark->raise();
    }
    describe(background == SizesSheet::darkBackground);
}

QList<TruePixelsImage*> SizeTile::images() const
{
    // Looked up among the children, so there is no second list to keep in step; an entry shown
    // magnified gives two.
    return findChildren<TruePixelsImage*>();
}

void SizeTile::setBackground(const QColor& background, bool dark)
{
    for (TruePixelsImage* image : images())
        image->setBackground(background);
    // The description names the background too, so it is written again along with the colour.
    describe(dark);
}

void SizeTile::describe(bool dark)
{
    // A reduced side of 0 stands for a picture that is not reduced.
    QString description = texts::sizesTileDescription(entry_.pixels(), shownMagnified(entry_),
                                                      shownReduced(entry_) ? SizesSheet::reducedSide : 0, dark);
    // The mark is a child label, which SizeTileAccessible hides from a screen reader, so its text
    // has to be said here.
    if (entry_.drawn)
        description += QStringLiteral(", ") + texts::drawnMark;
    setAccessibleDescription(description);
}

void SizeTile::setCurrent(bool current)
{
    current_ = current;
    update();
}

void SizeTile::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (!hasFocus() && !dropTargeted_ && !current_)
        return;
    // The tile with the keys, or under a drag, is ringed in the accent colour, as the window's
    // own controls are; the one the buttons act on keeps a thin ring while the keys are there.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool strong = hasFocus() || dropTargeted_;
    painter.setPen(QPen(drawing::colours::accent(palette()), strong ? 2 : 1, strong ? Qt::SolidLine : Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // Inset by 1, a pen 2 wide covers the outer 2 units of the tile. That lies inside the margin
    // of 3, so the pictures, which as children paint after the tile, do not cover the ring.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

namespace {

// The one local file a drag offers, if it offers exactly that.
std::optional<QUrl> offeredFile(const QMimeData* data)
{
    // Both the entering and the dropping go through this test, so what lights the ring is also
    // what is taken. Two files, a web address or plain text give nothing.
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile())
        return std::nullopt;
    return data->urls().front();
}

}  // namespace

void SizeTile::dragEnterEvent(QDragEnterEvent* event)
{
    if (!offeredFile(event->mimeData()))
        return;
    // The copy is set and accepted outright, as accepting the proposed action could agree to a
    // move. A drag whose entry is not accepted cannot be dropped here.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    dropTargeted_ = true;
    update();
}

void SizeTile::dragLeaveEvent(QDragLeaveEvent* event)
{
    QFrame::dragLeaveEvent(event);
    dropTargeted_ = false;
    update();
}

void SizeTile::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the ring has to be put out here, whether or not
    // the file is taken.
    dropTargeted_ = false;
    update();
    const std::optional<QUrl> file = offeredFile(event->mimeData());
    if (!file)
        return;
    // Only ever read: the user's file stays where it is.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Emitted last, with the ring out and the event answered, because the sheet's slot runs within
    // this call.
    emit drawingDropped(*file);
}

void SizeTile::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    update();
    emit chosen();
}

void SizeTile::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    // A drop makes a tile current without giving it the focus. A click on the tile that still has
    // the focus brings no focus event, so it is reported from here; a report made twice sets the
    // same tile again.
    emit chosen();
}

void SizeTile::focusOutEvent(QFocusEvent* event)
{
    // Just the ring changes: the tile stays current, so Tab can move on to a button that acts on
    // it.
    QFrame::focusOutEvent(event);
    update();
}

SizesSheet::SizesSheet(const SizesSheetContent& content, QWidget* window, SizesSheetHandlers handlers)
    : QDialog(window), handlers_(std::move(handlers))
{
    setWindowTitle(content.fileName);
    setAccessibleName(content.fileName);
    setWindowModality(Qt::WindowModal);

    auto* root = new QVBoxLayout(this);
    root->addWidget(textLabel(content.fileName, 15, QFont::DemiBold, this));

    // Parented where it is laid out, last, so it is read after everything it closes.
    auto* buttons = new QDialogButtonBox;
    close_ = buttons->addButton(texts::sizesCloseButton, QDialogButtonBox::AcceptRole);
    close_->setAccessibleName(texts::sizesCloseButton);
    close_->setDefault(true);
    pressOnReturn(*close_);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Here sheet_ is left unset, which is what showContent, showWorking and showProblem test
    // before doing anything.
    if (!content.problem.isEmpty()) {
        QLabel* problem = textLabel(content.problem, 13, QFont::Normal, this);
        problem->setWordWrap(true);
        problem->setAccessibleName(content.problem);
        root->addWidget(problem, 1);
        root->addWidget(buttons);
        close_->setFocus(Qt::OtherFocusReason);
        return;
    }

    QLabel* hint = textLabel(texts::sizesHint, 12, QFont::Normal, this);
    hint->setWordWrap(true);
    setTextColour(*hint, drawing::colours::secondary(palette()));
    root->addWidget(hint);
    // What a change of a size came to, in the hint's place.
    status_ = textLabel(QString(), 12, QFont::DemiBold, this);
    status_->setWordWrap(true);
    status_->hide();
    root->addWidget(status_);
    hint_ = hint;

    announcer_ = new StatusAnnouncer(this);
    // Has no parent yet; the scroll area takes ownership in setWidget below. The flow layout has
    // to be on it before fillTiles, which fetches it from there.
    sheet_ = new QWidget;
    auto* flow = new FlowLayout(tileSpacing, tileSpacing, sheet_);
    // Runs before the dark switch and the buttons are made, so fillTiles and updateButtons both
    // allow for their absence.
    fillTiles(content.pictures);

    scroll_ = new TileScrollArea(this);
    scroll_->setWidget(sheet_);
    root->addWidget(scroll_, 1);

    dark_ = new QCheckBox(texts::sizesDarkBackground, this);
    dark_->setAccessibleName(texts::sizesDarkBackground);
    connect(dark_, &QCheckBox::toggled, this, [this](bool dark) {
        // Goes over the tiles there are at the time of the switch; those made later read the
        // switch in fillTiles.
        for (SizeTile* tile : tiles_)
            tile->setBackground(dark ? darkBackground : lightBackground, dark);
    });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(dark_);
    bottom->addStretch(1);
    const auto addButton = [&](const QString& text, const std::function<void(int)>& handler) -> QPushButton* {
        // No handler, no button: the pointer stays null and updateButtons passes over it.
        if (!handler)
            return nullptr;
        auto* button = new QPushButton(text, this);
        button->setAccessibleName(text);
        // Left on, a focused button would become the dialog's default and take Return away from
        // the close button.
        button->setAutoDefault(false);
        bottom->addWidget(button);
        // The handler is captured by value, since the click comes long after the constructor's
        // references have ended.
        connect(button, &QPushButton::clicked, this, [this, handler] {
            if (busy_ || !currentTile())
                return;
            // The size is read out first, so the handler gets a plain number and not a tile that
            // fillTiles may delete.
            const int pixels = currentTile()->entry().pixels();
            handler(pixels);
        });
        return button;
    };
    useDrawing_ = addButton(texts::useDrawingButton, handlers_.pickDrawing);
    // Tested here because the lambda wrapped around the handler is never empty, so the test inside
    // addButton would let a missing one through.
    if (handlers_.removeDrawing)
        removeDrawing_ = addButton(texts::removeDrawingButton, [this](int pixels) {
            showWorking();
            handlers_.removeDrawing(pixels);
        });
    bottom->addWidget(buttons);
    root->addLayout(bottom);
    // The call made through fillTiles came before the buttons existed, so their first enabled
    // state is set here.
    updateButtons();

    // As wide as the tiles need in the fewest rows the screen allows, and as tall as those
    // rows, within the screen; only a screen too small for them scrolls, up and down.
    const QScreen* screen = window ? window->screen() : this->screen();
    // On a 1280 × 800 screen this leaves 1256 × 760 for the sheet itself.
    const QSize room = (screen ? screen->availableGeometry().size() : QSize(1280, 800)) - frameAllowance;
    const QMargins margins = root->contentsMargins();
    const int sides = margins.left() + margins.right();
    int width = flow->narrowestWidthWithRowsOf(room.width() - sides);
    // Three gaps for the four visible parts: title, hint, tiles and bottom row. The status line is
    // hidden and takes none. The hint is measured at the tiles' width because it wraps.
    const int chrome = margins.top() + margins.bottom() + 3 * root->spacing() + root->itemAt(0)->sizeHint().height() +
                       hint->heightForWidth(width) + bottom->sizeHint().height();
    int height = chrome + flow->heightForWidth(width);
    if (height > room.height()) {
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The bar takes width from the tiles, so the rows are worked out without it and it is
        // added back. With a room of 1256, sides of 22 and a bar of 14, the tiles get 1220; if
        // 1100 is enough for the same rows, width becomes 1114.
        width = flow->narrowestWidthWithRowsOf(room.width() - sides - bar) + bar;
        height = room.height();
    }
    // Few or narrow tiles must not squeeze the switch and buttons of the bottom row.
    width = std::max(width + sides, bottom->sizeHint().width() + sides);
    resize(width, height);
    // The keys start on the first size, so the sheet is read in order, from its title through
    // each size to "Aceptar" (which Return presses from anywhere).
    if (tiles_.isEmpty())
        close_->setFocus(Qt::OtherFocusReason);
    else
        tiles_.front()->setFocus(Qt::TabFocusReason);
}

// Replaces all tiles, both at the start and after a change, and keeps the current index and the
// background. Deleting a tile also takes its item out of the flow layout, as Qt does for any
// widget that is deleted.
void SizesSheet::fillTiles(const std::vector<SheetPicture>& pictures)
{
    auto* flow = static_cast<FlowLayout*>(sheet_->layout());
    const bool dark = dark_ && dark_->isChecked();
    for (SizeTile* tile : tiles_)
        delete tile;
    tiles_.clear();
    for (const SheetPicture& entry : pictures) {
        auto* tile = new SizeTile(entry, dark ? darkBackground : lightBackground, sheet_);
        tile->setBackground(dark ? darkBackground : lightBackground, dark);
        flow->addWidget(tile);
        const int index = int(tiles_.size());
        tiles_.append(tile);
        // The index can be captured because the list just grows until the next fill, which deletes
        // these tiles and their connections together.
        connect(tile, &SizeTile::chosen, this, [this, index] { setCurrent(index); });
        if (handlers_.useDrawing) {
            tile->setAcceptDrops(true);
            connect(tile, &SizeTile::drawingDropped, this, [this, tile](const QUrl& drawing) {
                // A drop that arrives while a change is being worked on is ignored, as a click on
                // the buttons is.
                if (busy_)
                    return;
                setCurrent(int(tiles_.indexOf(tile)));
                showWorking();
                handlers_.useDrawing(tile->entry().pixels(), drawing);
            });
        }
    }
    // Keeps the same place where it can: with index 9 and 8 tiles left it becomes 7. With no tiles
    // this passes -1, which setCurrent raises to 0.
    setCurrent(std::min(current_, int(tiles_.size()) - 1));
}

void SizesSheet::setCurrent(int index)
{
    current_ = std::max(index, 0);
    for (int i = 0; i < tiles_.size(); ++i)
        tiles_[i]->setCurrent(i == current_);
    updateButtons();
}

void SizesSheet::updateButtons()
{
    const SizeTile* tile = currentTile();
    // Goes into the buttons' descriptions, so a screen reader says which size they would act on.
    const QString target = tile ? texts::sizeName(tile->entry().points, tile->entry().scale) : QString();
    if (useDrawing_) {
        useDrawing_->setEnabled(!busy_ && tile);
        useDrawing_->setAccessibleDescription(target);
    }
    if (removeDrawing_) {
        // There is something to remove just where the entry is marked as drawn.
        removeDrawing_->setEnabled(!busy_ && tile && tile->entry().drawn);
        removeDrawing_->setAccessibleDescription(target);
    }
}

// Sets the lock and the line together: an empty status brings the hint back, any other takes its
// place and is announced. Line breaks become spaces, so "Two\nlines" shows as "Two lines", and a
// status of blanks counts as empty.
void SizesSheet::setBusy(bool busy, const QString& status)
{
    busy_ = busy;
    // One paragraph in the line the hint takes.
    const QString line = status.simplified();
    status_->setText(line);
    status_->setAccessibleName(line);
    status_->setVisible(!line.isEmpty());
    hint_->setVisible(line.isEmpty());
    if (!line.isEmpty())
        announcer_->announce(line);
    updateButtons();
}

QString SizesSheet::status() const
{
    return status_ ? status_->text() : QString();
}

void SizesSheet::showContent(const SizesSheetContent& content, const QString& status)
{
    if (!sheet_)
        return;
    // Asked before the refill, which deletes the tile that has the focus; afterwards the tile now
    // current gets it, so a keyboard user stays in place.
    const bool hadKeys = currentTile() && currentTile()->hasFocus();
    fillTiles(content.pictures);
    setBusy(false, status);
    if (hadKeys && currentTile())
        currentTile()->setFocus(Qt::OtherFocusReason);
}

void SizesSheet::showWorking()
{
    // Until showContent or showProblem follows, the buttons stay disabled and drops are ignored.
    if (sheet_)
        setBusy(true, texts::remakingStatus);
}

void SizesSheet::showProblem(const QString& problem)
{
    // The tiles stay as they were, since nothing in them has changed.
    if (sheet_)
        setBusy(false, problem);
}

void SizesSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Placed at once with an estimated frame, so it does not first appear elsewhere; the second
    // pass corrects it. With the sheet as the timer's context, the call is dropped if the sheet
    // has gone by then.
    centreOverWindow();
    // The desktop's frame is known only once it has framed the sheet.
    QTimer::singleShot(0, this, &SizesSheet::centreOverWindow);
}

void SizesSheet::centreOverWindow()
{
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (!window || !window->screen())
        return;
    const QRect room = window->screen()->availableGeometry();
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // Until the real frame is known, the allowance of 24 × 40 is shared out: 12 on each side, 30
    // above for a title bar and 10 below.
    if (frame.isNull())
        frame = QMargins(frameAllowance.width() / 2, frameAllowance.height() * 3 / 4, frameAllowance.width() / 2,
                         frameAllowance.height() / 4);
    QRect wanted(QPoint(), size());
    wanted.moveCenter(window->geometry().center());
    const int left = room.left() + frame.left();
    const int top = room.top() + frame.top();
    // Kept inside the room, frame included: in a room from 0 to 1279 with 12 each side, a sheet
    // 600 wide wanted at 900 moves to 668. The outer max wins when the sheet is too large, so its
    // top left corner and title bar stay in reach.
    wanted.moveTo(std::max(left, std::min(wanted.x(), room.right() + 1 - frame.right() - wanted.width())),
                  std::max(top, std::min(wanted.y(), room.bottom() + 1 - frame.bottom() - wanted.height())));
    if (wanted != geometry())
        setGeometry(wanted);
}

// Returns as soon as the sheet is open, without waiting for an answer. The sheet deletes itself
// when closed, so a caller that keeps the pointer has to watch for that.
SizesSheet* SizesSheet::openOver(QWidget* window, const SizesSheetContent& content, SizesSheetHandlers handlers)
{
    auto* sheet = new SizesSheet(content, window, std::move(handlers));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

// In the order of the tiles; an entry shown magnified adds two pictures, so positions here do not
// match tile indexes.
QList<TruePixelsImage*> SizesSheet::images() const
{
    QList<TruePixelsImage*> all;
    for (const SizeTile* tile : tiles_)
        all << tile->images();
    return all;
}

}  // namespace glyphmill::window::views
