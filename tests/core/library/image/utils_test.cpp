/*
 * Exercises TLibImageUtils against real Qt widgets, the screen, the clipboard and a loopback HTTP
 * server. The captcha checks count pixel colours in the drawn image. The URL checks run an httplib
 * server on a background thread that is stopped and joined before the connection-refused case. The
 * screen-capture checks read back what was written to a temporary folder or to the clipboard. The
 * dialog case queues TLibModalHook actions before calling PrintScreen, because the file dialog it
 * opens is modal and only those queued actions can close it.
 */
#include "core/library/image/utils.h"
#include "core/library/visual/modal_hook.h"
#include "core/runtime/exception.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

TEST(TLibImageUtilsTest, CaptchaCharactersAndPicture)
{
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678");
    // The same checks run over 200 drawings, so they must hold for every image and text
    // CreateCaptcha produces, not for just one.
    for (int run = 0; run < 200; ++run) {
        // The image is not filled beforehand, so the background count below only passes if
        // CreateCaptcha paints the field itself.
        QImage bitmap(555, 58, QImage::Format_RGB32);
        const QString text = TLibImageUtils::CreateCaptcha(bitmap, 4);
        ASSERT_EQ(text.size(), 4);
        for (QChar c : text)
            ASSERT_TRUE(alphabet.contains(c)) << qPrintable(text); // "9" is never drawn

        // Colours are counted with the top byte masked off, because pixel() on a Format_RGB32
        // image returns 0xFF in the alpha byte.
        QHash<QRgb, int> counts;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                ++counts[bitmap.pixel(x, y) & 0xFFFFFF];
        ASSERT_FALSE(counts.contains(0xFFFF00)) << "yellow was drawn"; // red + green at full
        // With 555 x 58 = 32190 pixels, more than 16095 of them must be the background colour.
        ASSERT_GT(counts.value(0xEFEFEF), bitmap.width() * bitmap.height() / 2); // a light-grey field
        ASSERT_GT(counts.size(), 2); // with characters and lines on it
    }

    QImage tiny(5, 5, QImage::Format_RGB32);
    EXPECT_EQ(TLibImageUtils::CreateCaptcha(tiny, 2).size(), 2); // smaller than the squares: no failure
    // A null QImage still gives text of the requested length, so the returned text does not depend
    // on anything being drawn.
    QImage none;
    EXPECT_EQ(TLibImageUtils::CreateCaptcha(none, 3).size(), 3);

    QLabel label;
    label.resize(300, 58);
    // The QLabel overload draws at the label's own size, 300 x 58, and sets the result as its
    // pixmap.
    EXPECT_EQ(TLibImageUtils::CreateCaptcha(&label, 6).size(), 6);
    EXPECT_EQ(label.pixmap().size(), QSize(300, 58));
}

TEST(TLibImageUtilsTest, LoadFromURLOverLoopback)
{
    httplib::Server server;
    server.Get("/imagem.png", [](const httplib::Request&, httplib::Response& response) {
        // The explicit length 15 keeps the whole byte sequence, so the body matches the QByteArray
        // built the same way in the check below.
        response.set_content(std::string("\x89PNG\r\n\x1a\n-dados-", 15), "image/png");
    });
    server.Get(
        "/outra", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/imagem.png"); });
    // Binding to port 0 lets the system choose a free port; a non-positive result means binding
    // failed.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // listen_after_bind blocks until stop(), so it runs on its own thread.
    std::thread thread([&server] { server.listen_after_bind(); });
    // Polls for at most 500 x 10 ms = 5 s before the server counts as not started.
    for (int i = 0; i < 500 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(server.is_running());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    auto stream = TLibImageUtils::LoadFromURL(base + QStringLiteral("/imagem.png"));
    // The stream comes back positioned at 0, so callers can read it without seeking.
    EXPECT_EQ(stream->pos(), 0);
    EXPECT_EQ(stream->readAll(), QByteArray("\x89PNG\r\n\x1a\n-dados-", 15));
    EXPECT_EQ(TLibImageUtils::LoadFromURL(base + QStringLiteral("/outra"))->size(), 15);
    try {
        // An unknown path gets a 404 from the server, and LoadFromURL turns that status into an
        // Exception whose message contains the code.
        TLibImageUtils::LoadFromURL(base + QStringLiteral("/falta"));
        ADD_FAILURE() << "no exception for 404";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("404"))) << qPrintable(e.message());
    }
    // The server is stopped and its thread joined first, so the next request finds nothing
    // listening on the port.
    server.stop();
    thread.join();
    EXPECT_THROW(TLibImageUtils::LoadFromURL(base + QStringLiteral("/imagem.png")), Exception); // refused
    // A URL that does not use HTTP also throws, rather than being read from disk.
    EXPECT_THROW(TLibImageUtils::LoadFromURL(QStringLiteral("file:///etc/passwd")), Exception);
}

TEST(TLibImageUtilsTest, PrintScreenToFilesAndClipboard)
{
    QTemporaryDir dir;
    // The primary screen's size is the expected size of every capture below.
    const QSize screen = QGuiApplication::primaryScreen()->size();

    const QString bmp = dir.filePath(QStringLiteral("nova/tela.bmp")); // the folder is created
    // The output format follows the file extension: BMP here, JPEG for the .jpg file below.
    TLibImageUtils::PrintScreen(bmp, false);
    QImage image;
    ASSERT_TRUE(image.load(bmp, "BMP"));
    EXPECT_EQ(image.size(), screen);
    // No override cursor may be left active once PrintScreen returns.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    const QString jpg = dir.filePath(QStringLiteral("tela.jpg"));
    TLibImageUtils::PrintScreen(jpg, true, 50);
    QFile file(jpg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(2) == QByteArray("\xFF\xD8")); // a JPEG

    // The clipboard is cleared first, so the size check cannot pass on an image left there by
    // something else.
    QGuiApplication::clipboard()->clear();
    // The name "ClipBoard" sends the capture to the clipboard instead of to a file of that name.
    TLibImageUtils::PrintScreen(QStringLiteral("ClipBoard"), true);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), screen);
    EXPECT_FALSE(QFile::exists(QStringLiteral("ClipBoard")));
}

TEST(TLibImageUtilsTest, PrintScreenAsksForTheFileWhenNoneIsGiven)
{
    QTemporaryDir dir;
    TLibModalHook::Clear();
    const QString chosen = dir.filePath(QStringLiteral("escolhida.bmp"));
    // The dialog starts in the executable's folder; the person goes to another one
    // and types the name.
    TLibModalHook::PushAction([&dir](QWidget* box) {
        // The hook hands the action the modal widget that opened, which must be the file dialog.
        auto* dialog = qobject_cast<QFileDialog*>(box);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath(), QCoreApplication::applicationDirPath());
        dialog->setDirectory(dir.path());
    });
    // Typed into the dialog after the action has run; Return accepts the name in the folder the
    // action switched to.
    TLibModalHook::PushText(QStringLiteral("escolhida.bmp"), Qt::Key_Return);
    // A name made only of blanks counts as no name, so the dialog opens.
    TLibImageUtils::PrintScreen(QStringLiteral("  "), false);
    EXPECT_TRUE(QFile::exists(chosen));

    TLibModalHook::PushKey(Qt::Key_Escape); // cancelled: nothing is written
    TLibImageUtils::PrintScreen(QString(), false);
    // After the cancel, only the file chosen earlier is in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Every queued hook entry has been used up; Clear stops any leftovers from reaching later
    // tests.
    EXPECT_EQ(TLibModalHook::Pending(), 0);
    TLibModalHook::Clear();
}

TEST(TLibImageUtilsTest, SaveToFileDecodesBase64WithOrWithoutBreaks)
{
    QTemporaryDir dir;
    const QByteArray data(100, '\x7f');
    // 100 bytes encode to 136 base64 characters; a CR LF is inserted after the first 76, so
    // SaveToFile must skip line breaks while decoding.
    QString base64 = QString::fromLatin1(data.toBase64());
    base64.insert(76, QStringLiteral("\r\n"));
    const QString file = dir.filePath(QStringLiteral("dados.bin"));
    TLibImageUtils::SaveToFile(base64, file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), data);
    // A missing folder makes SaveToFile throw; it does not create folders the way PrintScreen
    // does.
    EXPECT_THROW(TLibImageUtils::SaveToFile(base64, dir.filePath(QStringLiteral("nao/existe/x.bin"))), Exception);
}
