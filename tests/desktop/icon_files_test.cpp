// The icon files made for the desktop show the window icon's picture at every size.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdlib>

#include "app/app_icon.h"

namespace {

const QString kTheme = QStringLiteral(TARVEX_BUILD_DIR "/share/icons/hicolor/");
const QString kName = QStringLiteral(TARVEX_APP_ID);

QImage WindowIcon(int size) {
    return tarvex::MakeApplicationIcon()
        .pixmap(QSize(size, size))
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// The mean difference of two pictures of one size, over the four channels, from 0 to 255.
double MeanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (4.0 * x.width() * x.height());
}

QImage Scaled(const QImage& image, int size) {
    return image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TEST(IconFilesTest, PngFilesAreTheWindowIconAtTheUsualSizes) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QString path = kTheme + QStringLiteral("%1x%1/apps/").arg(size) + kName + ".png";
        const QImage file(path);
        ASSERT_FALSE(file.isNull()) << path.toStdString();
        EXPECT_EQ(file.size(), QSize(size, size));
        if (size == 16 || size == 32 || size == 48 || size == 64) {
            EXPECT_EQ(file.convertToFormat(QImage::Format_ARGB32), WindowIcon(size));
        } else {
            // Compared at the smaller of the two sizes, where scaling loses nothing.
            const int common = std::min(size, 64);
            EXPECT_LT(MeanDifference(Scaled(file, common), Scaled(WindowIcon(64), common)), 6.0);
        }
    }
}

TEST(IconFilesTest, ScalableIconIsTheSamePicture) {
    const QString path = kTheme + "scalable/apps/" + kName + ".svg";
    QSvgRenderer svg(path);
    ASSERT_TRUE(svg.isValid()) << path.toStdString();
    for (int size : {64, 256}) {
        QImage rendered(size, size, QImage::Format_ARGB32_Premultiplied);
        rendered.fill(Qt::transparent);
        QPainter painter(&rendered);
        svg.render(&painter);
        painter.end();
        EXPECT_LT(MeanDifference(Scaled(rendered, 64), WindowIcon(64)), 6.0) << size;
    }
    // The comparison tells pictures apart: the icon turned upside down is not the icon.
    EXPECT_GT(MeanDifference(WindowIcon(64).mirrored(false, true), WindowIcon(64)), 6.0);
}

}  // namespace
