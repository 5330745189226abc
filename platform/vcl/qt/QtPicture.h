// Pictures of the library drawn by Qt: SVG through QSvgRenderer, raster data through QImage.
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>
#include <string_view>

#include "platform/vcl/Graphics.h"

// The picture at Size (its own size when Size is empty). With Transparent, the pixels of the
// transparent colour become clear: the bitmap's TransparentColor when its mode is tmFixed,
// else the colour of its bottom-left pixel. Empty or undecodable data gives a null image.
QImage RenderPicture(const TBitmap& Bitmap, QSize Size, bool Transparent);

// The picture as the disabled look draws it: grey, lighter, its clear pixels kept.
QImage DisabledLook(const QImage& Image);

// An icon drawn from SVG text at the sizes desktops show (16 to 256 pixels); a null icon when
// the text is no SVG.
QIcon IconFromSvg(std::string_view Svg);
