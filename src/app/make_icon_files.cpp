// Writes the program's icon into an icon theme folder: PNG files of the usual sizes and a
// scalable SVG, painted as the window icon is. Run by the build.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "app/app_icon.h"

namespace {

constexpr int kPngSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The picture's own grid: the largest size the window icon is drawn at.
constexpr int kSvgSize = 64;

bool WritePng(const QDir& theme, const QString& name, int size) {
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    tarvex::PaintApplicationIcon(painter, size);
    painter.end();
    return theme.mkpath(folder) && image.save(theme.filePath(folder + "/" + name + ".png"));
}

bool WriteSvg(const QDir& theme, const QString& name) {
    const QString folder = QStringLiteral("scalable/apps");
    if (!theme.mkpath(folder))
        return false;
    QSvgGenerator svg;
    svg.setFileName(theme.filePath(folder + "/" + name + ".svg"));
    svg.setSize(QSize(kSvgSize, kSvgSize));
    svg.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
    svg.setTitle(QStringLiteral("Tarvex"));
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    tarvex::PaintApplicationIcon(painter, kSvgSize);
    return painter.end();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s THEME_FOLDER ICON_NAME\n", argv[0]);
        return 2;
    }
    // Painting needs no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QDir theme(QFile::decodeName(argv[1]));
    const QString name = QFile::decodeName(argv[2]);
    bool written = WriteSvg(theme, name);
    for (int size : kPngSizes)
        written = WritePng(theme, name, size) && written;
    if (!written) {
        std::fprintf(stderr, "%s: cannot write the icon files into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
