/*
 * Flows items into rows through one private pass, arrange, which heightForWidth runs to measure
 * and setGeometry runs to place, so the height promised for a width is the one the rows then take.
 * The items sit in a list that the layout owns. narrowestWidthWithRowsOf repeats the measuring to
 * find how far a width can shrink before the items need more height.
 */
#include "window/views/flow_layout.hpp"

#include <QWidget>

#include <algorithm>

namespace glyphmill::window::views {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt gives null once the list is empty, which ends the loop. The widgets belong to their
    // parent widget and outlive their items.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int FlowLayout::count() const
{
    return int(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return items_.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as its widest item, one a row.
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // All in one row.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        const QSize hint = item->sizeHint();
        width += (width ? horizontalSpacing_ : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::narrowestWidthWithRowsOf(int room) const
{
    const int rows = heightForWidth(room);
    int narrow = minimumSize().width();
    int wide = room;
    // The height only grows as the width shrinks, so the narrowest width of that height is found
    // by halving.
    while (narrow < wide) {
        // With narrow 100 and wide 200, middle is 150: wide becomes 150 if that is low enough,
        // else narrow becomes 151, so the range shrinks every time. A room below the minimum width
        // skips the loop and comes back unchanged.
        const int middle = narrow + (wide - narrow) / 2;
        if (heightForWidth(middle) <= rows)
            wide = middle;
        else
            narrow = middle + 1;
    }
    return wide;
}

int FlowLayout::arrange(const QRect& rect, bool place) const
{
    const QRect inner = rect.marginsRemoved(contentsMargins());
    int x = inner.x();
    int y = inner.y();
    int rowHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // right() is x + width - 1, hence the + 1. In 100 units with a spacing of 12, items 40
        // wide start at 0 and 52; a third would end at 144, so it wraps. The first item of a row
        // stays however wide it is, or it would leave an empty row above.
        if (x > inner.x() && x + size.width() > inner.right() + 1) {
            x = inner.x();
            y += rowHeight + verticalSpacing_;
            rowHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + horizontalSpacing_;
        rowHeight = std::max(rowHeight, size.height());
    }
    const QMargins margins = contentsMargins();
    return y + rowHeight - rect.y() + margins.bottom();
}

}  // namespace glyphmill::window::views
