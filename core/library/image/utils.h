#pragma once

#include <QBuffer>
#include <QImage>
#include <QString>
#include <memory>

class QLabel;

// Picture helpers: the message box's captcha, a picture from a URL, a screenshot,
// Base64 data to a file.
class TLibImageUtils
{
public:
    // Draws NumberChars random characters (A-Z and 0-8) on a light-grey field with
    // three lines and three small squares, into the label's picture at the label's
    // size, and returns the characters.
    static QString CreateCaptcha(QLabel* Image, quint8 NumberChars);
    // The same on a picture of ABitmap's size.
    static QString CreateCaptcha(QImage& ABitmap, quint8 NumberChars);

    // HTTP(S) GET of AURL into a new stream positioned at 0. A failed transfer or an
    // answer of 400 or above raises an Exception.
    static std::unique_ptr<QBuffer> LoadFromURL(const QString& AURL);
    // A screenshot of the whole primary screen: a JPEG (JPG) or a BMP file at
    // AFile, or the clipboard when AFile is "clipboard" in any letter case. A blank
    // AFile asks for the file with a dialog; cancelling it does nothing.
    static void PrintScreen(const QString& AFile, bool JPG = true, quint8 CompressionQuality = 90);
    // Decodes the Base64 text into the file AFile (created or replaced).
    static void SaveToFile(const QString& ABase64, const QString& AFile);

    // The 15 colours of the captcha (0xBBGGRR); only the first 14 are drawn.
    static const quint32 CaptchaColors[15];
};
