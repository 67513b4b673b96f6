/*
 * Builds a ContentView over fake desktop services, sizes and shows it, then settles it by running
 * posted events, pending events and layout activation three times over.
 */
#include "tests/window/content_view_fixture.hpp"

#include <QApplication>
#include <QLayout>

namespace glyphmill::testing {

ShownContent::ShownContent(QSize size)
{
    view = std::make_unique<window::ContentView>([this](QWidget*) { return fakes.services(); });
    view->resize(size);
    view->show();
    settle();
}

void ShownContent::settle() const
{
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        if (view->layout())
            view->layout()->activate();
    }
}

}  // namespace glyphmill::testing
