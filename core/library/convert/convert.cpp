#include "core/library/convert/convert.h"

#include "core/library/files/strings.h"
#include "core/runtime/exception.h"
#include "core/runtime/whole_file.h"

#include <QFile>
#include <QPainter>
#include <QSqlField>

std::unique_ptr<QBuffer> TLibConvert::Base64ToStream(const QString& Base64)
{
    auto stream = std::make_unique<QBuffer>();
    // Line breaks and any other character outside the alphabet are skipped.
    stream->setData(QByteArray::fromBase64(Base64.toUtf8()));
    stream->open(QIODevice::ReadWrite);
    stream->seek(0);
    return stream;
}

void TLibConvert::Base64ToPicture(const QString& Base64, QImage& Picture)
{
    const std::unique_ptr<QBuffer> stream = Base64ToStream(Base64);
    QImage image;
    if (!image.loadFromData(stream->data()))
        throw Exception(QStringLiteral("Formato de imagem desconhecido"));
    Picture = image;
}

QString TLibConvert::EncodeBase64Lines(const QByteArray& AData)
{
    const QByteArray encoded = AData.toBase64();
    QString result;
    result.reserve(encoded.size() + encoded.size() / 38);
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        if (at > 0)
            result += QLatin1String("\r\n");
        result += QString::fromLatin1(encoded.mid(at, 76));
    }
    return result;
}

QString TLibConvert::StreamToBase64(QIODevice* AInput, bool AFreeInput, bool ATrim)
{
    struct TFree
    {
        QIODevice* input;
        bool free;
        ~TFree()
        {
            if (free)
                delete input;
        }
    } guard { AInput, AFreeInput };
    if (!AInput)
        throw Exception(QStringLiteral("Nenhum fluxo para converter"));
    if (!AInput->isOpen() && !AInput->open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler o fluxo: %1").arg(AInput->errorString()));
    if (!AInput->isSequential())
        AInput->seek(0);
    QString result = EncodeBase64Lines(AInput->readAll());
    if (ATrim) {
        result.remove(QLatin1Char('\n'));
        result.remove(QLatin1Char('\r'));
    }
    return result;
}

QString TLibConvert::GraphicToBase64(const QImage& AGraphic, bool ATrim, const char* AFormat)
{
    auto* stream = new QBuffer();
    stream->open(QIODevice::ReadWrite);
    if (!AGraphic.save(stream, AFormat)) {
        delete stream;
        throw Exception(QStringLiteral("Não foi possível converter a imagem"));
    }
    return StreamToBase64(stream, true, ATrim);
}

QString TLibConvert::BlobFieldToBase64(const QSqlField& AField, bool ATrim)
{
    QString result = EncodeBase64Lines(AField.value().toByteArray());
    if (ATrim) {
        result.remove(QLatin1Char('\n'));
        result.remove(QLatin1Char('\r'));
    }
    return result;
}

bool TLibConvert::BmpToJpg(const QString& Image, int CompressionQuality)
{
    if (!QFile::exists(Image))
        return false;
    QImage bitmap;
    if (!bitmap.load(Image))
        throw Exception(QStringLiteral("Não foi possível carregar a imagem %1").arg(Image));
    const QString target = TLibFilesStrings::RetirarExtensao(Image) + QStringLiteral(".Jpg");
    SaveImageWhole(bitmap, target, "JPEG", std::clamp(CompressionQuality, 1, 100));
    return true;
}

bool TLibConvert::JpgToBmp(const QString& Image)
{
    if (!QFile::exists(Image))
        return false;
    QImage jpeg;
    if (!jpeg.load(Image))
        throw Exception(QStringLiteral("Não foi possível carregar a imagem %1").arg(Image));
    QImage bitmap(jpeg.size(), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    QPainter painter(&bitmap);
    painter.drawImage(0, 0, jpeg);
    painter.end();
    const QString target = TLibFilesStrings::RetirarExtensao(Image) + QStringLiteral(".Bmp");
    SaveImageWhole(bitmap, target, "BMP");
    return true;
}

void SaveImageWhole(const QImage& AImage, const QString& AFile, const char* AFormat, int AQuality)
{
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QString error;
    if (!AImage.save(&encoded, AFormat, AQuality))
        error = QStringLiteral("a imagem não pôde ser codificada em %1").arg(QString::fromLatin1(AFormat));
    else if (WriteFileWhole(AFile, encoded.data(), error))
        return;
    throw Exception(QStringLiteral("Não foi possível gravar a imagem %1: %2").arg(AFile, error));
}
