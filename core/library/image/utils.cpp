#include "core/library/image/utils.h"

#include "core/library/convert/convert.h"
#include "core/library/visual/file_dialog.h"
#include "core/runtime/exception.h"
#include "core/runtime/random.h"
#include "core/runtime/text.h"
#include "core/runtime/whole_file.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <curl/curl.h>

const quint32 TLibImageUtils::CaptchaColors[15] = { 0xFFFF00, 0x000000, 0xFF0000, 0xFF00FF, 0x808080, 0x008000,
    0x00FF00, 0x000080, 0x800000, 0x008080, 0x800080, 0x0000FF, 0xC0C0C0, 0x808000, 0x00FFFF };

namespace {

const QString kCaptchaAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
const QColor kCaptchaBackground(0xEF, 0xEF, 0xEF);

QColor FromBGR(quint32 value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

size_t WriteBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

size_t WriteHeader(char* data, size_t size, size_t count, void* target)
{
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
    if (line.startsWith("HTTP/"))
        *static_cast<QByteArray*>(target) = line; // the last answer's status line, after redirects
    return size * count;
}

class TOverrideCursor
{
public:
    TOverrideCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TOverrideCursor() { QApplication::restoreOverrideCursor(); }
};

void MakeParentFolder(const QString& file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir(folder).exists())
        QDir().mkdir(folder);
}

} // namespace

QString TLibImageUtils::CreateCaptcha(QImage& ABitmap, quint8 NumberChars)
{
    LibRandom::Randomize();
    QString text;
    for (int i = 0; i < NumberChars; ++i)
        text += kCaptchaAlphabet.at(LibRandom::Random(35));

    if (ABitmap.isNull())
        return text;
    ABitmap.fill(kCaptchaBackground);
    const int width = ABitmap.width();
    const int height = ABitmap.height();
    QPainter painter(&ABitmap);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(kCaptchaBackground);
    for (int i = 0; i < text.size(); ++i) {
        const int points = 20 + LibRandom::Random(20);
        const QColor color = FromBGR(CaptchaColors[LibRandom::Random(14)]);
        QFont font(QStringLiteral("Arial"));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(qRound(points * 96.0 / 72.0)); // points on a 96 dpi screen
        painter.setFont(font);
        painter.setPen(color);
        const QRect cell(40 * i, 0, width, height);
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop, QString(text.at(i)));
    }
    painter.setBackgroundMode(Qt::TransparentMode);
    for (int n = 0; n < 3; ++n) {
        const QColor color = FromBGR(CaptchaColors[LibRandom::Random(14)]);
        const int x1 = LibRandom::Random(width);
        const int x2 = LibRandom::Random(width);
        painter.setPen(QPen(color, 2));
        painter.drawLine(x1, 0, x2, height);
        const int x = LibRandom::Random(width - 10);
        const int y = LibRandom::Random(height - 10);
        painter.setPen(QPen(color, 1));
        painter.setBrush(kCaptchaBackground);
        painter.drawRect(x, y, 9, 9);
    }
    return text;
}

QString TLibImageUtils::CreateCaptcha(QLabel* Image, quint8 NumberChars)
{
    QImage bitmap(Image ? Image->size() : QSize(), QImage::Format_RGB32);
    const QString text = CreateCaptcha(bitmap, NumberChars);
    if (Image)
        Image->setPixmap(QPixmap::fromImage(bitmap));
    return text;
}

std::unique_ptr<QBuffer> TLibImageUtils::LoadFromURL(const QString& AURL)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        throw Exception(QStringLiteral("Não foi possível iniciar o cliente HTTP"));
    QByteArray body;
    QByteArray status;
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray url = AURL.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &WriteHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &status);
    const CURLcode code = curl_easy_perform(curl);
    long httpCode = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpCode);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK)
        throw Exception(QString::fromUtf8(error[0] ? error : curl_easy_strerror(code)));
    if (httpCode >= 400)
        throw Exception(QString::fromLatin1(status));
    auto stream = std::make_unique<QBuffer>();
    stream->setData(body);
    stream->open(QIODevice::ReadWrite);
    stream->seek(0);
    return stream;
}

void TLibImageUtils::PrintScreen(const QString& AFile, bool JPG, quint8 CompressionQuality)
{
    TOverrideCursor cursor;
    QString file = AFile;
    if (Trim(file).isEmpty()) {
        TLibFileDialog dialog(nullptr, QString(), QCoreApplication::applicationDirPath());
        dialog.setFileMode(QFileDialog::AnyFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        file = dialog.selectedFiles().first();
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        throw Exception(QStringLiteral("Não há tela para capturar"));
    const QImage shot = screen->grabWindow(0).toImage();
    const bool toClipboard = UpperCase(file) == QLatin1String("CLIPBOARD");
    if (!toClipboard) {
        MakeParentFolder(file);
        SaveImageWhole(shot, file, JPG ? "JPEG" : "BMP", JPG ? CompressionQuality : -1);
        return;
    }
    QGuiApplication::clipboard()->setImage(shot);
}

void TLibImageUtils::SaveToFile(const QString& ABase64, const QString& AFile)
{
    const std::unique_ptr<QBuffer> stream = TLibConvert::Base64ToStream(ABase64);
    QString error;
    if (!WriteFileWhole(AFile, stream->data(), error))
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(AFile, error));
}
