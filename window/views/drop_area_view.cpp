/*
 * Draws the drop panel and turns drags, drops and button presses into calls on the handlers it was
 * given. Text and highlight come from the shared window state: its signals either rewrite the
 * labels through refresh or schedule a repaint, and paintEvent reads the state anew each time. The
 * drag events write one thing back, the drop-targeted flag, which returns as a repaint in the
 * accent colours. What a dropped file means is left to the handlers, whose answer decides whether
 * the event is accepted.
 */
#include "window/views/drop_area_view.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "window/drawing/continuous_corners.hpp"
#include "window/drawing/palette_colours.hpp"
#include "window/drawing/soft_shadow.hpp"
#include "window/state/derived.hpp"
#include "window/texts.hpp"
#include "window/views/accessibility.hpp"
#include "window/views/elided_label.hpp"
#include "window/views/picture_slot.hpp"
#include "window/views/symbol_buttons.hpp"
#include "window/views/text_style.hpp"
#include "window/views/wrapping_label.hpp"

namespace glyphmill::window::views {

namespace derived = state::derived;

namespace {
constexpr qreal shadowOpacity = 0.2;
constexpr int shadowBlur = 15;
constexpr int shadowOffsetY = 7;
// Twice the blur, in logical pixels like the other lengths here; paintEvent scales blur and margin
// to device pixels.
constexpr int shadowMargin = 30;

// The window only reads the dropped file. Answering a move would tell the drag's source to
// delete its original, so a drop is taken as a copy (or a link), whatever the source proposes.
bool acceptAsCopy(QDropEvent& event)
{
    // Copy is tried first: a source offering move and copy gets copy, one offering move and link
    // gets link, and one offering move alone is refused.
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event.possibleActions() & action) {
            event.setDropAction(action);
            event.accept();
            return true;
        }
    }
    event.ignore();
    return false;
}
}  // namespace

DropAreaView::DropAreaView(std::shared_ptr<state::WindowState> state, DropAreaHandlers handlers, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), handlers_(std::move(handlers))
{
    installAccessibility();
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // The state parameter has been moved from by now, so the body has to use the member.
    slot_ = new PictureSlot(state_, this);
    title_ = new ElidedLabel(this);
    title_->setFont(sizedFont(*title_, 16, QFont::DemiBold));
    status_ = new WrappingLabel(this);
    status_->setFont(sizedFont(*status_, 13, QFont::Normal));
    pick_ = new QPushButton(texts::pickButton, this);
    pick_->setAccessibleName(pick_->text());
    pressOnReturn(*pick_);
    ringOnlyForKeyboardFocus(*pick_);
    // The handler is looked up at each press, and an empty one makes the press do nothing.
    connect(pick_, &QPushButton::clicked, this, [this] {
        if (handlers_.selectImage)
            handlers_.selectImage();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    column->setSpacing(spacing);
    column->addWidget(slot_, 0, Qt::AlignHCenter);
    column->addWidget(title_);
    column->addWidget(status_);
    column->addWidget(pick_, 0, Qt::AlignHCenter);

    using state::WindowState;
    connect(state_.get(), &WindowState::selectedURLChanged, this, &DropAreaView::refresh);
    connect(state_.get(), &WindowState::statusMessageChanged, this, &DropAreaView::refresh);
    // These two changes alter no label text, so a repaint is enough: the preview affects the
    // shadow, the target flag the fill and outline.
    connect(state_.get(), &WindowState::previewImageChanged, this, qOverload<>(&QWidget::update));
    connect(state_.get(), &WindowState::isDropTargetedChanged, this, qOverload<>(&QWidget::update));
    // The signals report later changes, so the first colours and texts are set by hand.
    applyColours();
    refresh();
}

// The title is set first because the panel's accessible name is read back from it, in full even
// when the drawn line is elided.
void DropAreaView::refresh()
{
    title_->setText(derived::titleLine(*state_));
    status_->setText(state_->statusMessage());
    // A status shown as "A · B" gets the accessible name "A, B".
    status_->setAccessibleName(spokenForm(state_->statusMessage()));
    // The drop target reads as the picture's name (or that none is taken), and a screen reader
    // reads the status line in it as the keys come into it; a description of the status here
    // too would be read twice.
    setAccessibleName(title_->text());
}

// The labels hold colours taken from the palette, so they need setting again when it changes; the
// panel's own colours are worked out at each paint.
void DropAreaView::applyColours()
{
    setTextColour(*title_, drawing::colours::primary(palette()));
    setTextColour(*status_, drawing::colours::secondary(palette()));
}

void DropAreaView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

QColor DropAreaView::fillColour() const
{
    return state_->isDropTargeted() ? drawing::colours::withOpacity(drawing::colours::accent(palette()), 0.13)
                                    : drawing::colours::withOpacity(drawing::colours::primary(palette()), 0.025);
}

QColor DropAreaView::borderColour() const
{
    return state_->isDropTargeted() ? drawing::colours::accent(palette())
                                    : drawing::colours::withOpacity(drawing::colours::primary(palette()), 0.13);
}

qreal DropAreaView::borderWidth() const
{
    return state_->isDropTargeted() ? 2 : 1;
}

void DropAreaView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(drawing::continuousRoundedRect(bounds, cornerRadius), fillColour());

    // The outline lies wholly inside the panel: its path is inset by half the line width.
    const qreal width = borderWidth();
    QPen pen(borderColour(), width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // At width 2 the pattern is {4, 3}, at width 1 {8, 6}: both give dashes of 8 and gaps of 6
    // logical pixels, so highlighting thickens the line without changing its rhythm.
    pen.setDashPattern({8 / width, 6 / width});  // Qt dashes are in units of the line width
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // At width 2 the path moves in by 1 and its radius drops from 22 to 21, which keeps the
    // outline's corners parallel to the fill's.
    const qreal inset = width / 2;
    painter.drawPath(
        drawing::continuousRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), cornerRadius - inset));

    // The preview's shadow lies under the slot, so the panel draws it.
    if (state_->previewImage()) {
        const qreal scale = devicePixelRatioF();
        const QImage preview = slot_->renderedPreview(scale);
        if (!preview.isNull()) {
            // Blur and margin are in the preview's device pixels: at scale 2 they are 30 and 60.
            // Setting the ratio afterwards brings the image back to logical size when drawn.
            QImage shadow = drawing::softShadow(preview, shadowOpacity, int(std::lround(shadowBlur * scale)),
                                                int(std::lround(shadowMargin * scale)));
            shadow.setDevicePixelRatio(scale);
            // The image's corner lands 30 left of the slot's and 23 above it (7 down, 30 up),
            // making room for the margin around the shadow.
            const QPointF at = QPointF(slot_->geometry().topLeft()) + QPointF(0, shadowOffsetY) -
                               QPointF(shadowMargin, shadowMargin);
            painter.drawImage(at, shadow);
        }
    }
}

void DropAreaView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData() || !handlers_.offersFileURL || !handlers_.offersFileURL(*event->mimeData())) {
        event->ignore();
        return;
    }
    // The highlight is set after acceptance, so a drag that cannot be copied or linked never
    // lights the panel.
    if (!acceptAsCopy(*event))
        return;
    state_->setIsDropTargeted(true);
}

// Each move is answered by the same test as the entry; the highlight is left as it is.
void DropAreaView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() && handlers_.offersFileURL && handlers_.offersFileURL(*event->mimeData()))
        acceptAsCopy(*event);
    else
        event->ignore();
}

void DropAreaView::dragLeaveEvent(QDragLeaveEvent* event)
{
    state_->setIsDropTargeted(false);
    event->accept();
}

void DropAreaView::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight is cleared here, before the handler
    // runs and whatever it answers.
    state_->setIsDropTargeted(false);
    const bool accepted = event->mimeData() && handlers_.drop && handlers_.drop(*event->mimeData());
    if (accepted)
        acceptAsCopy(*event);
    else
        event->ignore();
}

}  // namespace glyphmill::window::views
