/*
 * Builds the sample data that view tests show: a generated picture, a dark palette and window
 * states for named looks. The looks are made only by calling the setters of the given WindowState,
 * with made-up paths, so no picture or icon has to exist on disk. Looks with a picture share one
 * helper that fills in the picture's fields, and then replace or add what differs. The error texts
 * come from the engine's own error functions, so they read as real ones do.
 */
#include "tests/views/view_fixtures.hpp"

#include <filesystem>
#include <system_error>

#include "engine/icon_generator_error.hpp"

namespace glyphmill::testing {

std::shared_ptr<const image::Picture> patternPicture(std::uint32_t width, std::uint32_t height)
{
    auto picture = std::make_shared<image::Picture>();
    picture->width = width;
    picture->height = height;
    picture->rgba.resize(picture->rowBytes() * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = picture->rgba.data() + y * picture->rowBytes() + x * 4;
            // Red rises from 0 at the left to 255 at the right; at width 1024, x = 512 gives 127.
            // The lower bound of 1 avoids a division by zero in a picture one pixel wide, and blue
            // does the same down the height.
            p[0] = std::uint8_t(255 * x / std::max(1u, width - 1));
            // A checkerboard of 128 pixel squares with green at 90 or 170: (128, 0) gives 170,
            // while (128, 128) adds up to 2 and gives 90 again.
            p[1] = std::uint8_t(90 + ((x / 128 + y / 128) % 2) * 80);
            p[2] = std::uint8_t(255 * y / std::max(1u, height - 1));
            p[3] = 255;
        }
    return picture;
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x26, 0x27, 0x2b), base(0x1c, 0x1d, 0x20), text(0xec, 0xec, 0xee);
    const QColor button(0x3a, 0x3b, 0x40), disabledText(0x7d, 0x7e, 0x84), accent(0x2f, 0x7b, 0xf6);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, button.lighter(140));
    p.setColor(QPalette::Midlight, button.lighter(115));
    p.setColor(QPalette::Mid, button.darker(120));
    p.setColor(QPalette::Dark, button.darker(160));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    // Must come after the calls above, because setColor without a group sets the colour for all
    // groups and would overwrite these disabled ones.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

// Sets only the fields a look needs and resets almost nothing, so it expects a fresh state: "done"
// applied after "busy" would leave isGenerating on. "empty" matches no branch and, like an unknown
// name, leaves the state as it is.
void applyLook(window::state::WindowState& state, const QString& look)
{
    const auto showPicture = [&state](const char* name) {
        state.setSelectedURL(std::filesystem::path("/pictures") / name);
        state.setPreviewImage(patternPicture(1024, 1024));
        // The output name is the part before the first dot, so "logo.png" gives "logo".
        state.setOutputName(QString::fromUtf8(name).section('.', 0, 0));
        state.setStatusMessage(QString::fromUtf8("Imagen válida · 1024×1024 píxeles"));
    };
    if (look == "hovering") {
        state.setIsDropTargeted(true);
    } else if (look == "picture") {
        showPicture("logo.png");
    } else if (look == "busy") {
        showPicture("logo.png");
        state.setIsGenerating(true);
        // Set after showPicture, which writes its own status; the other way round, the message
        // about the valid picture would remain.
        state.setStatusMessage(QString::fromUtf8("Generando tamaños e icono ICNS…"));
    } else if (look == "done") {
        showPicture("logo.png");
        state.setGeneratedICNSURL(std::filesystem::path("/icons/logo.icns"));
        state.setStatusMessage(QString::fromUtf8("Icono creado correctamente:\nlogo.icns"));
    } else if (look == "failed") {
        showPicture("logo.png");
        state.setStatusMessage(QString::fromUtf8("No se pudo generar el icono."));
        // The text a failed packing really produces, so the alert is judged with a real message.
        const auto failure = engine::IconGeneratorError::commandFailed(
            "/usr/local/libexec/glyphmill/iconutil",
            "iconutil: icon_16x16.png: the picture is 17 x 16 pixels, not 16 x 16\n");
        state.setErrorMessage(QString::fromStdString(failure.errorDescription()));
    } else if (look == "long") {
        showPicture("un-nombre-de-archivo-larguisimo-que-no-cabe-en-una-sola-linea-del-panel-de-la-ventana.png");
        state.setStatusMessage(QString::fromUtf8(
            "Una línea de estado muy larga que no cabe en una sola línea y tiene que partirse en varias, "
            "centradas.\nY una segunda línea."));
    } else if (look == "path") {
        // A refusal naming a long path with hyphenated folders, as the alert really shows it.
        state.setSelectedURL(std::nullopt);
        // Unlike the other error look, this one shows no picture: both the URL and the preview are
        // cleared, as a refused file leaves nothing selected.
        state.setPreviewImage(nullptr);
        state.setStatusMessage(QString::fromUtf8("La imagen seleccionada no es válida."));
        const std::filesystem::path missing =
            "/home/usuaria/Documentos/proyectos-de-diseño-gráfico/iconos-de-la-aplicación-nueva/"
            "versión-final-revisada-por-el-equipo/logotipo-principal-de-la-aplicación-1024.png";
        // The error is built by hand from the path and the error code, so the file system is never
        // asked about the path.
        state.setErrorMessage(QString::fromStdString(engine::localizedDescription(std::filesystem::filesystem_error(
            "", missing, std::make_error_code(std::errc::no_such_file_or_directory)))));
    }
}

}  // namespace glyphmill::testing
