/*
 * Tests TLibConvert: Base64 from streams (line breaks, freeing the input, reading back), images
 * and blob fields, and BMP and JPEG file conversion. It also checks that SaveImageWhole leaves an
 * existing file untouched when a size limit stops the write.
 */
#include "core/library/convert/convert.h"
#include "core/runtime/exception.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSqlField>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TLibConvertTest, StreamToBase64BreaksLinesAfter76CharactersUnlessTrimmed)
{
    QByteArray data;
    // 100 bytes, i * 7 truncated to a char, giving varied values.
    for (int i = 0; i < 100; ++i)
        data.append(char(i * 7));
    auto* input = new QBuffer(&data);
    input->open(QIODevice::ReadOnly);
    input->seek(50); // encoded from the start all the same
    QPointer<QBuffer> watch(input);
    // 100 bytes encode to 136 characters, so exactly one CRLF, after character 76; the stream is
    // deleted by the call.
    const QString lines = TLibConvert::StreamToBase64(input, true, false);
    EXPECT_TRUE(watch.isNull()); // freed
    EXPECT_EQ(lines.count(QStringLiteral("\r\n")), 1);
    EXPECT_EQ(lines.indexOf(QStringLiteral("\r\n")), 76);

    QBuffer kept(&data);
    kept.open(QIODevice::ReadOnly);
    // A stack buffer, passed without the freeing flag; trimmed output must equal Qt's own unbroken
    // Base64.
    const QString trimmed = TLibConvert::StreamToBase64(&kept, false, true);
    EXPECT_FALSE(trimmed.contains(QLatin1Char('\r')) || trimmed.contains(QLatin1Char('\n')));
    EXPECT_EQ(trimmed, QString::fromLatin1(data.toBase64()));

    // Both forms read back the same bytes.
    for (const QString& text : { lines, trimmed }) {
        auto stream = TLibConvert::Base64ToStream(text);
        // The decoded stream comes back rewound to its start.
        EXPECT_EQ(stream->pos(), 0);
        EXPECT_EQ(stream->readAll(), data);
    }
    EXPECT_EQ(TLibConvert::EncodeBase64Lines(QByteArray()), QString());
}

TEST(TLibConvertTest, InputIsFreedAlsoWhenItCannotBeRead)
{
    // Opening a missing path fails; the call must throw and still delete the file object.
    auto* missing = new QFile(QStringLiteral("/nao/existe/arquivo"));
    QPointer<QFile> watch(missing);
    EXPECT_THROW(TLibConvert::StreamToBase64(missing, true, true), Exception);
    EXPECT_TRUE(watch.isNull());
}

TEST(TLibConvertTest, PicturesAndBlobFields)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    const QString text = TLibConvert::GraphicToBase64(image, false);
    QImage back;
    TLibConvert::Base64ToPicture(text, back);
    EXPECT_EQ(back.size(), QSize(8, 6));
    EXPECT_EQ(back.pixelColor(7, 5), QColor(10, 20, 30));
    // Valid Base64 whose bytes are not an image must throw.
    EXPECT_THROW(TLibConvert::Base64ToPicture(QStringLiteral("bmFvIMOpIGltYWdlbQ=="), back), Exception);

    QSqlField field(QStringLiteral("foto"), QMetaType(QMetaType::QByteArray));
    field.setValue(QByteArray(60, 'x'));
    EXPECT_EQ(TLibConvert::BlobFieldToBase64(field, true), QString::fromLatin1(QByteArray(60, 'x').toBase64()));
    // 60 bytes make 80 characters: unbroken with true, one CRLF with false.
    EXPECT_EQ(TLibConvert::BlobFieldToBase64(field, false).count(QStringLiteral("\r\n")), 1);
}

TEST(TLibConvertTest, BitmapToJpegAndBack)
{
    QTemporaryDir dir;
    // Missing sources return false and must leave the folder empty.
    EXPECT_FALSE(TLibConvert::BmpToJpg(dir.filePath(QStringLiteral("falta.bmp"))));
    EXPECT_FALSE(TLibConvert::JpgToBmp(dir.filePath(QStringLiteral("falta.jpg"))));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(200, 100, 50));
    const QString bmp = dir.filePath(QStringLiteral("foto.bmp"));
    ASSERT_TRUE(image.save(bmp, "BMP"));
    ASSERT_TRUE(TLibConvert::BmpToJpg(bmp, 80));
    // The JPEG is written beside the source with the extension ".Jpg"; FF D8 is JPEG's
    // start-of-image marker.
    QFile jpg(dir.filePath(QStringLiteral("foto.Jpg")));
    ASSERT_TRUE(jpg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(jpg.read(2) == QByteArray("\xFF\xD8"));
    jpg.close();

    // The bitmap is removed first, so the later load proves that JpgToBmp wrote ".Bmp" itself.
    ASSERT_TRUE(QFile::remove(bmp));
    ASSERT_TRUE(TLibConvert::JpgToBmp(jpg.fileName()));
    QImage back;
    ASSERT_TRUE(back.load(dir.filePath(QStringLiteral("foto.Bmp")), "BMP"));
    EXPECT_EQ(back.size(), QSize(16, 16));
}

TEST(TLibConvertTest, APictureThatCannotBeWrittenWholeLeavesTheOldFile)
{
    QTemporaryDir dir;
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    const QString jpg = dir.filePath(QStringLiteral("foto.Jpg"));
    QFile old(jpg);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("antiga");
    old.close();
    // A 64 x 64 bitmap holds 12 KiB: past a limit of 4 KiB it is not written.
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("foto.bmp")), "BMP"));
    {
        // The limit holds only inside this scope; the image is written in BMP format under a .Jpg
        // name.
        TFileSizeLimit limit(4096);
        try {
            SaveImageWhole(image, jpg, "BMP");
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // The message names the target path, then ": " and the reason.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Não foi possível gravar a imagem ") + jpg + ": "))
                << e.message().toStdString();
        }
    }
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("antiga"));
    // Hidden files are listed too, so any leftover temporary file would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        QStringList({ QStringLiteral("foto.Jpg"), QStringLiteral("foto.bmp") }))
        << "no temporary file is left";
}
