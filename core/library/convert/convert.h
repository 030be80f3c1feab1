#pragma once

#include <QBuffer>
#include <QImage>
#include <QString>
#include <memory>

class QIODevice;
class QSqlField;

// Base64 to and from streams, pictures and blob fields; BMP to JPEG and back. The
// Base64 written breaks its lines after 76 characters with CR LF; reading accepts
// text with or without those breaks.
class TLibConvert
{
public:
    static std::unique_ptr<QBuffer> Base64ToStream(const QString& Base64);
    // Loads the picture from the decoded bytes (the format is told by the data);
    // data that is no picture raises an Exception.
    static void Base64ToPicture(const QString& Base64, QImage& Picture);
    // The whole stream from its start; ATrim removes the line breaks. AFreeInput
    // deletes AInput at the end, also when encoding fails.
    static QString StreamToBase64(QIODevice* AInput, bool AFreeInput = true, bool ATrim = true);
    // The picture saved in AFormat ("PNG" unless told), then encoded.
    static QString GraphicToBase64(const QImage& AGraphic, bool ATrim = true, const char* AFormat = "PNG");
    static QString BlobFieldToBase64(const QSqlField& AField, bool ATrim = true);
    // The bytes as Base64 lines of 76 characters joined by CR LF.
    static QString EncodeBase64Lines(const QByteArray& AData);
    // False when the file does not exist; otherwise writes the picture beside it
    // with the extension ".Jpg" (".Bmp") and returns true.
    static bool BmpToJpg(const QString& Image, int CompressionQuality = 90);
    static bool JpgToBmp(const QString& Image);
};

// The picture encoded in AFormat and written to AFile whole or not at all (the old file
// stays on any failure); a failure raises an Exception naming the file and the reason.
void SaveImageWhole(const QImage& AImage, const QString& AFile, const char* AFormat, int AQuality = -1);
