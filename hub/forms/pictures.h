#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

// The programs' own pictures (assets/forms, assets/main, assets/tray), drawn from their
// SVG at the size asked for. A name without a picture gives a null image.
class TPictures
{
public:
    TPictures() = delete;

    // AName relative to the assets, without ".svg" ("forms/engine_firebird").
    static QImage Image(const QString& AName, const QSize& ASize);
    static QPixmap Pixmap(const QString& AName, const QSize& ASize);
};
