#pragma once

#include <QCheckBox>
#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace glyphmill::window::views {
class StatusAnnouncer;
}

namespace glyphmill::window::views {

// One picture of a made icon: its size in points, its pixels per point (1, or 2 for @2x), its
// pixels, and whether it is a picture drawn by hand rather than resized from the source.
struct SheetPicture {
    int points = 0;
    int scale = 1;
    QImage image;
    bool drawn = false;

    int pixels() const { return points * scale; }
};

// What the sizes sheet shows: the icon's pictures as read back from its file, or, where they
// could not be read, the text that says why.
struct SizesSheetContent {
    QString fileName;
    std::vector<SheetPicture> pictures;
    QString problem;
};

// What the sheet hands on when a size is to be drawn by hand, by its entries' pixels; each may be
// left empty, and the sheet then offers no way to it.
struct SizesSheetHandlers {
    std::function<void(int pixels, const QUrl& drawing)> useDrawing;  // a file dropped on a tile
    std::function<void(int pixels)> pickDrawing;                      // "Usar un dibujo propio…"
    std::function<void(int pixels)> removeDrawing;                    // "Quitar dibujo propio"
};

// A picture drawn `shownSide` device pixels a side on a background: at its true pixels, or
// magnified by a whole factor with nearest neighbour so single pixels can be judged, or reduced
// (smoothed) where its true pixels would not fit.
class TruePixelsImage : public QLabel {
    Q_OBJECT

public:
    TruePixelsImage(QImage image, int shownSide, const QColor& background, QWidget* parent = nullptr);

    static constexpr int padding = 6;

    // The picture as read from the icon, before any magnification.
    const QImage& image() const { return image_; }
    int shownSide() const { return shownSide_; }
    // Device pixels for each of the picture's own on each side; 0 where it is reduced.
    int magnification() const { return shownSide_ >= image_.width() ? shownSide_ / image_.width() : 0; }
    QColor background() const { return background_; }
    void setBackground(const QColor& background);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The pixmap and size for the screen's pixel density.
    void fitToDensity();

    QImage image_;
    int shownSide_;
    QColor background_;
    qreal fittedRatio_ = 0;
};

// One entry of the icon: its pictures (the 16 and 32 pixel ones also magnified) over its caption.
// A Tab stop that assistive technology reads as one image named by its size.
// A picture file dropped on it is handed on with drawingDropped, where drops are taken.
class SizeTile : public QFrame {
    Q_OBJECT

public:
    SizeTile(const SheetPicture& entry, const QColor& background, QWidget* parent = nullptr);

    const SheetPicture& entry() const { return entry_; }
    QList<TruePixelsImage*> images() const;
    void setBackground(const QColor& background, bool dark);
    // The tile the sheet's buttons act on, ringed even while the keys are elsewhere.
    void setCurrent(bool current);

signals:
    // Taken as the tile the sheet's buttons act on: clicked, or reached with the keys.
    void chosen();
    void drawingDropped(const QUrl& drawing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void describe(bool dark);

    SheetPicture entry_;
    bool current_ = false;
    bool dropTargeted_ = false;
};

// The window-modal sheet of a made icon's sizes, all in view at once on a common screen: every
// entry in its tile, smallest first, up to 256 pixels at its true pixels (the 16 and 32 pixel
// ones also magnified 8×), the 512 and 1024 pixel ones reduced, as their captions say; on a
// light or, with "Fondo oscuro", a dark background. Where the screen is too narrow the tiles
// wrap into more rows, which scroll up and down, never sideways. "Aceptar", Return or Escape
// closes it.
//
// With handlers, a PNG dropped on a tile, or picked with "Usar un dibujo propio…" for the
// current tile, is handed on to replace that size; "Quitar dibujo propio" goes back to the
// resized one. While that runs the sheet says so and takes no other; the caller then shows the
// new pictures, or the problem, in it.
class SizesSheet : public QDialog {
    Q_OBJECT

public:
    SizesSheet(const SizesSheetContent& content, QWidget* window, SizesSheetHandlers handlers = {});

    // Opens the sheet over `window` and returns at once; it deletes itself once closed.
    static SizesSheet* openOver(QWidget* window, const SizesSheetContent& content, SizesSheetHandlers handlers = {});

    // The icon's pictures after a change, with `status` saying what changed; the same size keeps
    // the keys.
    void showContent(const SizesSheetContent& content, const QString& status);
    // A change is being made: the sheet says so and takes no other until it is shown.
    void showWorking();
    // Why a change was not made; the pictures stay as they were.
    void showProblem(const QString& problem);
    bool isBusy() const { return busy_; }
    QString status() const;

    static constexpr int magnification = 8;
    // The side, in device pixels, the entries larger than 256 pixels are shown reduced to.
    static constexpr int reducedSide = 128;
    static constexpr int largestTrueSide = 256;
    static inline const QColor lightBackground{0xff, 0xff, 0xff};
    static inline const QColor darkBackground{0x1e, 0x1e, 0x1e};

    // Every picture shown, in the tiles' order.
    QList<TruePixelsImage*> images() const;
    QList<SizeTile*> tiles() const { return tiles_; }
    QPushButton* closeButton() const { return close_; }
    QCheckBox* darkSwitch() const { return dark_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QPushButton* useDrawingButton() const { return useDrawing_; }
    QPushButton* removeDrawingButton() const { return removeDrawing_; }
    SizeTile* currentTile() const { return tiles_.value(current_); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Puts the sheet's middle over its window's, moved only as far as keeps it on the screen.
    void centreOverWindow();
    void fillTiles(const std::vector<SheetPicture>& pictures);
    void setCurrent(int index);
    void setBusy(bool busy, const QString& status);
    void updateButtons();

    SizesSheetHandlers handlers_;
    QList<SizeTile*> tiles_;
    int current_ = 0;
    bool busy_ = false;
    QPushButton* close_ = nullptr;
    QCheckBox* dark_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* sheet_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* hint_ = nullptr;
    StatusAnnouncer* announcer_ = nullptr;
    QPushButton* useDrawing_ = nullptr;
    QPushButton* removeDrawing_ = nullptr;
};

}  // namespace glyphmill::window::views
