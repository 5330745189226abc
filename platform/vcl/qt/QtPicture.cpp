#include "platform/vcl/qt/QtPicture.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

#include "platform/vcl/qt/QtLook.h"

namespace {

QByteArray BytesOf(const TBitmap& bitmap) {
  const auto& data = bitmap.Data();
  return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

QImage RenderSvg(const TBitmap& bitmap, QSize size) {
  QSvgRenderer renderer(BytesOf(bitmap));
  if (!renderer.isValid()) return {};
  if (size.isEmpty()) size = QSize(bitmap.Width, bitmap.Height);
  if (size.isEmpty()) size = renderer.defaultSize();
  if (size.isEmpty()) return {};
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  return image;
}

QImage DecodeRaster(const TBitmap& bitmap) {
  QImage image;
  if (!image.loadFromData(BytesOf(bitmap))) return {};
  return image.convertToFormat(QImage::Format_ARGB32);
}

// Clears every pixel of the key colour; anti-aliased SVG edges keep their partial alpha.
void ClearColour(QImage& image, QRgb key) {
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(line[x]) == 255 && (line[x] & 0xFFFFFFu) == (key & 0xFFFFFFu)) line[x] = 0;
    }
  }
}

void ApplyTransparency(QImage& image, const TBitmap& bitmap) {
  if (image.isNull()) return;
  image = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = bitmap.TransparentMode == tmFixed && bitmap.TransparentColor != clDefault
                       ? ToQColor(bitmap.TransparentColor).rgb()
                       : image.pixel(0, image.height() - 1);
  if (qAlpha(key) != 255) return;
  ClearColour(image, key);
}

}  // namespace

QImage RenderPicture(const TBitmap& Bitmap, QSize Size, bool Transparent) {
  switch (Bitmap.PictureFormat) {
    case TPictureFormat::Svg: {
      QImage image = RenderSvg(Bitmap, Size);
      if (Transparent) ApplyTransparency(image, Bitmap);
      return image;
    }
    case TPictureFormat::Raster: {
      // The key colour goes before scaling, which would blend it into its neighbours.
      QImage image = DecodeRaster(Bitmap);
      if (Transparent) ApplyTransparency(image, Bitmap);
      if (image.isNull() || Size.isEmpty() || Size == image.size()) return image;
      return image.scaled(Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    case TPictureFormat::None:
      break;
  }
  return {};
}

QImage DisabledLook(const QImage& Image) {
  QImage grey = Image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < grey.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) {
      const int light = 128 + qGray(line[x]) / 2;
      line[x] = qRgba(light, light, light, qAlpha(line[x]));
    }
  }
  return grey;
}

QIcon IconFromSvg(std::string_view Svg) {
  QSvgRenderer renderer(QByteArray(Svg.data(), static_cast<qsizetype>(Svg.size())));
  if (!renderer.isValid()) return {};
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}
