#include "window/content_view.hpp"

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/desktop/bridge_events.hpp"
#include "window/actions/content_actions.hpp"
#include "window/actions/icon_sizes.hpp"
#include "window/drawing/palette_colours.hpp"
#include "window/texts.hpp"
#include "window/views/accessibility.hpp"
#include "window/views/action_bar_view.hpp"
#include "window/views/drop_area_view.hpp"
#include "window/views/error_alert.hpp"
#include "window/views/focus_return.hpp"
#include "window/views/header_view.hpp"
#include "window/views/icon_drag.hpp"
#include "window/views/settings_view.hpp"
#include "window/views/sizes_sheet.hpp"
#include "window/views/wrapping_label.hpp"

namespace glyphmill::window {

using actions::ContentActions;
using desktop::FilePath;
using state::WindowState;
using views::ActionBarHandlers;
using views::ActionBarView;
using views::DropAreaHandlers;
using views::DropAreaView;
using views::ErrorAlert;
using views::HeaderView;
using views::SettingsView;
namespace colours = drawing::colours;

namespace {

// Runs a dialog's answer with the keys back in the window: on the control that opened it
// before the answer (so a status it writes is told there), and after it, on the next control
// that can act if the answer left that one unable to (a job started by the destination).
desktop::DialogAnswer answeringInWindow(QWidget* content, desktop::DialogAnswer answer)
{
    QPointer<QWidget> window = content->window();
    QPointer<QWidget> opener = window->focusWidget();
    return [window, opener, answer = std::move(answer)](std::optional<FilePath> chosen) {
        if (window)
            views::returnFocus(*window, opener);
        answer(std::move(chosen));
        if (window)
            views::returnFocus(*window, window->focusWidget());
    };
}

// The dialog with its answers run in the window, as answeringInWindow runs them.
desktop::Dialog returningFocus(desktop::Dialog dialog, QWidget* content)
{
    return [dialog = std::move(dialog), content](const FilePath& startFolder, desktop::DialogAnswer answer) {
        dialog(startFolder, answeringInWindow(content, std::move(answer)));
    };
}

desktop::DesktopServices returningFocus(desktop::DesktopServices services, QWidget* content)
{
    services.pictureDialog = returningFocus(std::move(services.pictureDialog), content);
    services.destinationDialog = returningFocus(std::move(services.destinationDialog), content);
    return services;
}

// The sheet of the icon's sizes, from what its file holds now, with the sides drawn by hand
// marked.
views::SizesSheetContent sizesSheetContent(const FilePath& icon, const engine::DrawnPictures& drawn)
{
    actions::IconSizesReading reading = actions::readIconSizes(icon);
    views::SizesSheetContent content{desktop::qStringFromPath(icon.filename()), {}, reading.problem};
    for (const engine::IconSize& size : reading.sizes) {
        const image::Picture& picture = size.picture;
        // A copy that owns its pixels.
        const QImage image = QImage(picture.rgba.data(), int(picture.width), int(picture.height),
                                    int(picture.rowBytes()), QImage::Format_RGBA8888)
                                 .copy();
        content.pictures.push_back({int(size.points), int(size.scale), image, drawn.contains(size.pixels())});
    }
    return content;
}

}  // namespace

ContentView::ContentView(QWidget* parent) : ContentView(&desktop::DesktopServices::systemDefault, parent) {}

ContentView::ContentView(const ServicesFactory& services, QWidget* parent)
    : QWidget(parent), state_(WindowState::create())
{
    actions_ = std::make_unique<ContentActions>(state_, returningFocus(services(this), this));
    ContentActions* actions = actions_.get();

    header_ = new HeaderView;
    dropArea_ = new DropAreaView(
        state_,
        DropAreaHandlers{
            .selectImage = [actions] { actions->selectImage(); },
            .offersFileURL = [](const QMimeData& data) { return desktop::offersFileURL(data); },
            .drop = [actions](const QMimeData& data) { return actions->handleDrop(desktop::droppedFiles(data)); },
        });
    settings_ = new SettingsView(state_);
    actionBar_ = new ActionBarView(
        state_, ActionBarHandlers{
                    .generateIcon = [actions] { actions->generateIcon(); },
                    .revealInFinder = [actions](const FilePath& url) { actions->revealInFinder(url); },
                    .showSizes = [this](const FilePath& icon) { openSizesSheet(icon); },
                });
    // The status names the made icon; from there it can be dragged where it is wanted.
    auto* iconDrag = new views::IconDragSource(
        state_, [](const FilePath& icon) { return desktop::mimeDataForFile(icon); }, this);
    iconDrag->addHandle(*dropArea_->statusLine());

    column_ = new QWidget(this);
    auto* sections = new QVBoxLayout(column_);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(sectionSpacing);
    for (QWidget* section : {static_cast<QWidget*>(header_), static_cast<QWidget*>(dropArea_),
                             static_cast<QWidget*>(settings_), static_cast<QWidget*>(actionBar_)})
        sections->addWidget(section);
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // Free height is shared equally above and below the column.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(inset, inset, inset, inset);
    root->setSpacing(0);
    root->addStretch(1);
    root->addWidget(column_);
    root->addStretch(1);

    alert_ = new ErrorAlert(state_, this);

    // Status changes are told with their text on the accessibility bus, in this window and in
    // its sizes sheet.
    views::setDescriptionTeller(&desktop::raiseDescriptionChanged);
    auto* announcer = new views::StatusAnnouncer(dropArea_, dropArea_, state_->statusMessage());
    connect(state_.get(), &WindowState::statusMessageChanged, announcer,
            [this, announcer] { announcer->announce(state_->statusMessage()); });
    // A job's start and end are also told as the generate button turning busy and back.
    connect(state_.get(), &WindowState::isGeneratingChanged, this,
            [this] { desktop::raiseBusyChanged(*actionBar_->generateButton(), state_->isGenerating()); });

    fitMinimumToContent();
}

void ContentView::openSizesSheet(const FilePath& icon)
{
    ContentActions* actions = actions_.get();
    auto sheet = std::make_shared<QPointer<views::SizesSheet>>();
    // Once a change is made or refused, the sheet shows the icon's pictures as its file now holds
    // them, or why nothing changed; a sheet closed meanwhile is left alone.
    const auto doneFor = [actions, sheet, icon](int pixels, bool drawn) {
        return [actions, sheet, icon, pixels, drawn](std::optional<QString> problem) {
            if (!*sheet)
                return;
            if (problem)
                (*sheet)->showProblem(*problem);
            else
                (*sheet)->showContent(sizesSheetContent(icon, actions->drawnSides()),
                                      drawn ? texts::drawingUsedStatus(pixels) : texts::drawingRemovedStatus(pixels));
        };
    };
    views::SizesSheetHandlers handlers{
        .useDrawing =
            [actions, doneFor](int pixels, const QUrl& drawing) {
                actions->useDrawing(std::uint32_t(pixels), desktop::pathFromFileURL(drawing), doneFor(pixels, true));
            },
        .pickDrawing =
            [actions, sheet, doneFor](int pixels) {
                actions->pickDrawing(
                    std::uint32_t(pixels),
                    [sheet] {
                        if (*sheet)
                            (*sheet)->showWorking();
                    },
                    doneFor(pixels, true));
            },
        .removeDrawing =
            [actions, doneFor](int pixels) { actions->removeDrawing(std::uint32_t(pixels), doneFor(pixels, false)); },
    };
    *sheet =
        views::SizesSheet::openOver(window(), sizesSheetContent(icon, actions->drawnSides()), std::move(handlers));
}

bool ContentView::event(QEvent* event)
{
    // The keys start on a control, so its focus ring shows from the first frame, as after Tab
    // (a click hides it again, as always).
    if (event->type() == QEvent::Show)
        window()->setAttribute(Qt::WA_KeyboardFocusChange);
    const bool handled = QWidget::event(event);
    // A longer status can make the column taller; the window grows with it once the sections
    // have settled their new sizes.
    if (event->type() == QEvent::LayoutRequest)
        fitMinimumToContent();
    return handled;
}

void ContentView::fitMinimumToContent()
{
    const int columnWidth = std::max(width(), int(minimumWidth)) - 2 * inset;
    // Room for a second status line all along: the statuses after a generation take two, and
    // the window keeps the height it has (the user's) when they come.
    const auto* status = static_cast<const views::WrappingLabel*>(dropArea_->statusLine());
    const int secondLine = std::max(0, status->heightOfLines(2) - status->heightForWidth(columnWidth));
    const int columnHeight =
        (column_->hasHeightForWidth() ? column_->heightForWidth(columnWidth) : column_->sizeHint().height()) +
        secondLine;
    setMinimumSize(std::max(int(minimumWidth), column_->minimumSizeHint().width() + 2 * inset),
                   std::max(int(minimumHeight), columnHeight + 2 * inset));
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitMinimumToContent();
}

ContentView::~ContentView() = default;

void ContentView::loadImage(const desktop::FilePath& from)
{
    actions_->loadImage(from);
}

void ContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& p = palette();
    painter.fillRect(rect(), p.color(QPalette::Window));

    // Both ends fade to a transparent version of their own colour, so the middle stays clear
    // without darkening on the way there.
    const QColor accent = colours::accent(p);
    const QColor primary = colours::primary(p);
    QLinearGradient tint(rect().topLeft(), rect().bottomRight());
    tint.setColorAt(0.0, colours::withOpacity(accent, 0.08));
    tint.setColorAt(0.5, colours::withOpacity(accent, 0.0));
    tint.setColorAt(0.5 + 1e-6, colours::withOpacity(primary, 0.0));
    tint.setColorAt(1.0, colours::withOpacity(primary, 0.035));
    painter.fillRect(rect(), tint);
}

}  // namespace glyphmill::window
