#pragma once

#include <QString>

#include <string>

// Every text the windows and the application around them show, in Spanish, each written once
// as a UTF-8 literal. The engine's error texts are the engine's own.
namespace glyphmill::window::texts {

inline const QString applicationName = QString::fromUtf8("Glyphmill");
// Started for a window where there is no display to show it on.
inline const QString noDisplay =
    QString::fromUtf8("no hay ninguna pantalla donde abrir la ventana; con --output se crean iconos sin ella.");
// The same, where the environment named displays (as "DISPLAY=:1, ...") that could not be opened.
inline QString displayNotOpened(const std::string& tried)
{
    return QString::fromUtf8("no hay ninguna pantalla donde abrir la ventana (no se pudo abrir %1); con --output se "
                             "crean iconos sin ella.")
        .arg(QString::fromStdString(tried));
}

// What a fresh window starts from.
inline const QString initialOutputName = QString::fromUtf8("AppIcon");
inline const QString initialStatus = QString::fromUtf8("Arrastra aquí una imagen PNG de 1024×1024 píxeles.");
// The drop area's title line while no picture is taken.
inline const QString noPictureTitle = QString::fromUtf8("Suelta aquí un PNG");

// Statuses the actions write.
inline const QString acceptedStatus = QString::fromUtf8("Imagen válida · 1024×1024 píxeles");
inline const QString refusedStatus = QString::fromUtf8("La imagen seleccionada no es válida.");
inline const QString generatingStatus = QString::fromUtf8("Generando tamaños e icono ICNS…");
// Followed by the produced icon's file name.
inline const QString succeededStatusPrefix = QString::fromUtf8("Icono creado correctamente:\n");
inline const QString failedStatus = QString::fromUtf8("No se pudo generar el icono.");
// When nothing could show the produced icon; followed by its full path.
inline const QString revealUnreachableStatusPrefix =
    QString::fromUtf8("No se pudo abrir el gestor de archivos. El icono está en:\n");

// The error alert; its message stands in for an absent error.
inline const QString alertTitle = QString::fromUtf8("No se pudo generar el icono");
inline const QString alertButton = QString::fromUtf8("Aceptar");
inline const QString unknownError = QString::fromUtf8("Error desconocido");

// Captions of the four sections.
inline const QString subtitle = QString::fromUtf8("Generador de iconos para macOS");
inline const QString pickButton = QString::fromUtf8("Seleccionar imagen…");
inline const QString nameLabel = QString::fromUtf8("Nombre del icono");
inline const QString outputLabel = QString::fromUtf8("Archivos de salida");
inline const QString keepIconsetSwitch = QString::fromUtf8("Conservar también la carpeta .iconset");
inline const QString revealButton = QString::fromUtf8("Mostrar en Finder");
inline const QString generateButton = QString::fromUtf8("Generar icono");
inline const QString sizesButton = QString::fromUtf8("Ver tamaños");

// The sheet of the icon's sizes, titled with the icon's file name.
inline const QString sizesHint =
    QString::fromUtf8("Cada tamaño con sus píxeles reales; los de 16 y 32 píxeles, también ampliados 8×; "
                      "los de 512 y 1024, reducidos para caber.");
inline const QString sizesLightBackground = QString::fromUtf8("Fondo claro");
inline const QString sizesDarkBackground = QString::fromUtf8("Fondo oscuro");
inline const QString sizesCloseButton = QString::fromUtf8("Aceptar");
// When the icon cannot be shown; followed by its full path.
inline const QString sizesMissingPrefix = QString::fromUtf8("El icono ya no está en:\n");
inline const QString sizesUnreadablePrefix = QString::fromUtf8("No se pudo leer el icono:\n");

// An entry's size in points, "16 × 16", and "16 × 16 @2x" for the entries of twice the pixels.
inline QString sizeName(int points, int scale)
{
    const QString side = QString::number(points);
    return side + QString::fromUtf8(" × ") + side + (scale == 2 ? QStringLiteral(" @2x") : QString());
}
// An entry's size in pixels, "32 × 32 píxeles".
inline QString pixelSizeName(int pixels)
{
    const QString side = QString::number(pixels);
    return side + QString::fromUtf8(" × ") + side + QString::fromUtf8(" píxeles");
}
// A size drawn by hand, from the sheet.
inline const QString useDrawingButton = QString::fromUtf8("Usar un dibujo propio…");
inline const QString removeDrawingButton = QString::fromUtf8("Quitar dibujo propio");
inline const QString drawnMark = QString::fromUtf8("dibujo propio");
inline const QString remakingStatus = QString::fromUtf8("Rehaciendo el icono…");
inline const QString drawingNeedsIconText =
    QString::fromUtf8("Solo se puede cambiar un tamaño del icono recién creado, y no mientras se crea otro.");
inline QString drawingUsedStatus(int pixels)
{
    return QString::fromUtf8("Icono rehecho con tu dibujo de ") + pixelSizeName(pixels) + QStringLiteral(".");
}
inline QString drawingRemovedStatus(int pixels)
{
    return QString::fromUtf8("Icono rehecho con el tamaño de ") + pixelSizeName(pixels) +
           QString::fromUtf8(" reducido de la imagen.");
}
// The caption of an entry shown smaller than its pixels, "reducido a 128 × 128".
inline QString sizesReducedNote(int shownSide)
{
    const QString side = QString::number(shownSide);
    return QString::fromUtf8("reducido a ") + side + QString::fromUtf8(" × ") + side;
}
// How an entry's tile shows it, for assistive technology: "32 × 32 píxeles, ampliado 8× y a
// tamaño real, sobre fondo claro".
inline QString sizesTileDescription(int pixels, bool magnified, int reducedTo, bool dark)
{
    QString shown = magnified       ? QString::fromUtf8("ampliado 8× y a tamaño real")
                    : reducedTo > 0 ? sizesReducedNote(reducedTo)
                                    : QString::fromUtf8("a tamaño real");
    return pixelSizeName(pixels) + QStringLiteral(", ") + shown + QString::fromUtf8(", sobre ") +
           (dark ? sizesDarkBackground : sizesLightBackground).toLower();
}

// The window's commands and its own three buttons.
inline const QString newWindowCommand = QString::fromUtf8("Nueva ventana");
inline const QString closeWindowCommand = QString::fromUtf8("Cerrar ventana");
inline const QString quitCommand = QString::fromUtf8("Salir");
inline const QString closeButton = QString::fromUtf8("Cerrar");
inline const QString minimiseButton = QString::fromUtf8("Minimizar");
inline const QString zoomButton = QString::fromUtf8("Ampliar");

}  // namespace glyphmill::window::texts
