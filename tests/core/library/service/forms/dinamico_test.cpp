/*
 * Drives TFormDinamico and the INI-file configuration dialog as modal windows, with TLibModalHook
 * feeding scripted button presses, keys and actions to each window as it opens and recording what
 * was shown. Fields are added under a pipe-separated key, the form runs through exec, and Confirm,
 * Return and Answers then report the outcome. Every queued answer must be used up, and TearDown
 * checks that it was.
 */
#include "core/library/crypt/crypt.h"
#include "core/library/service/forms/dinamico.h"
#include "core/library/service/inifile_config.h"
#include "core/library/visual/modal_hook.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FormDinamicoTest : public ::testing::Test
{
protected:
    // Clearing first keeps a previous test's leftover answers from driving this one.
    void SetUp() override { TLibModalHook::Clear(); }
    void TearDown() override
    {
        EXPECT_EQ(TLibModalHook::Pending(), 0) << "scripted answers left over";
        TLibModalHook::Clear();
    }
};

TDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return TDateTime::EncodeDate(year, month, day) + TDateTime::EncodeTime(hour, minute, second, 0);
}

} // namespace

TEST_F(FormDinamicoTest, EveryFieldKindAnswersItsLine)
{
    TFormDinamico form;
    // A required field gets " *" added to its caption, and the value with a pipe and quotes must
    // come back whole.
    EXPECT_EQ(form.AddEdit("V|S|Nome", "Nome", "João | \"x\"", true)->echoMode(), QLineEdit::Normal);
    // Passing a key turns the field into a password field, and its answer line gains the
    // enciphered value after the plain text.
    EXPECT_EQ(form.AddEdit("V|S|Senha", "Senha", "abc", false, "chave")->echoMode(), QLineEdit::Password);
    form.AddSpinEdit("I|S|N", "Número", 5, true);
    form.AddDateTimePicker("D|S|D", "Data", At(2025, 3, 7), dtDate, true);
    form.AddDateTimePicker("T|S|T", "Hora", At(1899, 12, 30, 14, 5, 6), dtTime, false);
    form.AddDateTimePicker("DT|S|DT", "Quando", At(2025, 3, 8, 9, 10, 11), dtDateTime, true);
    form.AddConfirmButtons();
    // The second call adds no buttons, so there are two buttons and the count is six fields plus
    // one button row, 7.
    form.AddConfirmButtons();
    EXPECT_EQ(form.Count(), 7);
    QStringList captions;
    for (QLabel* label : form.findChildren<QLabel*>())
        captions << label->text();
    EXPECT_EQ(captions, (QStringList { "Nome *", "Senha", "Número *", "Data *", "Hora", "Quando *" }));
    EXPECT_EQ(form.findChildren<QPushButton*>().size(), 2);

    TLibModalHook::PushButton("Confirmar");
    form.exec();
    EXPECT_TRUE(form.Confirm());
    // Each line is the key followed by the value; dates use dd/MM/yyyy and times HH:mm:ss, so 7
    // March 2025 becomes 07/03/2025.
    EXPECT_EQ(form.Return(),
        (QStringList { "V|S|Nome|João | \"x\"", "V|S|Senha|abc|" + TLibCrypt::Criptografar("abc", "chave"), "I|S|N|5",
            "D|S|D|07/03/2025", "T|S|T|14:05:06", "DT|S|DT|08/03/2025 09:10:11" }));
    // Kept per field too: the value holding "|" and quotes is whole.
    ASSERT_EQ(form.Answers().size(), 6);
    EXPECT_EQ(form.Answers()[0].Value, QStringLiteral("João | \"x\""));
    EXPECT_EQ(form.Answers()[1].Enciphered, TLibCrypt::Criptografar("abc", "chave"));
    // Data keeps the raw date-time value, not the formatted text.
    EXPECT_DOUBLE_EQ(form.Answers()[5].Data.toDouble(), At(2025, 3, 8, 9, 10, 11).value());
}

TEST_F(FormDinamicoTest, RequiredFieldsStopTheConfirmationOneByOne)
{
    TFormDinamico form;
    // Whitespace-only text counts as empty, a spin value of 0 as missing, and a date of 0 as
    // unset.
    auto* edit = form.AddEdit("V|S|A", "A", "   ", true);
    auto* spin = form.AddSpinEdit("I|S|B", "B", 0, true);
    auto* date = form.AddDateTimePicker("D|S|C", "C", 0, dtDate, true);
    form.AddDateTimePicker("T|S|D", "D", 0, dtTime, true); // a time of midnight is a time
    form.AddConfirmButtons();
    QStringList focused;
    // Queues two answers per failure: Return closes the message box, then an action on the
    // reopened form records which widget had focus, applies the fix and presses Confirmar again.
    auto fix = [&](std::function<void()> AFix) {
        TLibModalHook::PushKey(Qt::Key_Return); // the message box
        TLibModalHook::PushAction([&focused, AFix](QWidget* box) {
            focused << box->focusWidget()->metaObject()->className();
            AFix();
            TLibModalHook::FindButton(box, "Confirmar")->setFocus();
            static_cast<QPushButton*>(TLibModalHook::FindButton(box, "Confirmar"))->click();
        });
    };
    TLibModalHook::PushButton("Confirmar");
    fix([&] { edit->setText("x"); });
    fix([&] { spin->setValue(1); });
    fix([&] { date->setDate(QDate(2025, 3, 7)); });
    form.exec();
    EXPECT_TRUE(form.Confirm());
    EXPECT_EQ(form.Return(), (QStringList { "V|S|A|x", "I|S|B|1", "D|S|C|07/03/2025", "T|S|D|00:00:00" }));
    // Focus lands each time on the field that failed, in the order the fields were added.
    EXPECT_EQ(focused, (QStringList { "QLineEdit", "QSpinBox", "QDateTimeEdit" }));

    const QList<TModalRecord> shown = TLibModalHook::Shown();
    // Four windows were shown: the form itself and one message box for each of the three failing
    // fields.
    ASSERT_EQ(shown.size(), 4);
    // The box shows the CR LF break as one line break.
    const QString prefix = QStringLiteral("Esse campo exige preenchimento obrigatório.\n");
    EXPECT_EQ(shown[1].Caption, QStringLiteral("Campo obrigatório"));
    EXPECT_EQ(shown[1].Text, prefix + "Favor preenchê-lo antes de confirmar.");
    EXPECT_EQ(shown[2].Text, prefix + "Favor informar um valor maior que 0 antes de confirmar.");
    EXPECT_EQ(shown[3].Text, prefix + "Favor preencher o valor do campo antes de confirmar.");
}

TEST_F(FormDinamicoTest, EscapeOrCancelAnswerNothing)
{
    // Escape and Cancelar behave the same: no confirmation and no answer lines.
    for (const bool escape : { true, false }) {
        TFormDinamico form;
        form.AddEdit("V|S|A", "A", "valor", true);
        form.AddConfirmButtons();
        if (escape)
            TLibModalHook::PushKey(Qt::Key_Escape);
        else
            TLibModalHook::PushButton("Cancelar");
        form.exec();
        EXPECT_FALSE(form.Confirm());
        EXPECT_TRUE(form.Return().isEmpty());
    }
}

TEST_F(FormDinamicoTest, ADateFieldBeforeATimeFieldGivesTwoAnswers)
{
    TFormDinamico form;
    form.AddDateTimePicker("D|S|Dia", "Dia", At(2025, 3, 7), dtDate, false);
    form.AddDateTimePicker("T|S|Hora", "Hora", At(1899, 12, 30, 8, 0, 0), dtTime, false);
    form.AddConfirmButtons();
    TLibModalHook::PushButton("Confirmar");
    form.exec();
    EXPECT_EQ(form.Return(), (QStringList { "D|S|Dia|07/03/2025", "T|S|Hora|08:00:00" }));
}

TEST_F(FormDinamicoTest, AskedSettingsReachTheVariablesAndTheIniFileEnciphered)
{
    // Installs the dynamic form as the dialog that TINIFileConfig uses; the last line removes it
    // again so other tests do not get it.
    TFormDinamico::InstallINIFileConfigDialog();
    QTemporaryDir dir;
    const QString file = dir.filePath("config.ini");
    // The @, the pipe, the quotes and the trailing space must all survive both the dialog and the
    // file.
    const QString password = QStringLiteral("s3nh@|\"x\" ");
    QString user;
    QString secret;
    QString caption;
    {
        TINIFileConfig config(file);
        config.AddKeyString(user, "BANCO", "Usuario", "Usuário", "", true)
            .AddKeyString(secret, "BANCO", "Senha", "", "", true, "chave");
        // The action expects exactly two edits, fills them in the order the keys were added and
        // confirms.
        TLibModalHook::PushAction([&](QWidget* box) {
            caption = box->windowTitle();
            const QList<QLineEdit*> edits = box->findChildren<QLineEdit*>();
            ASSERT_EQ(edits.size(), 2);
            edits[0]->setText("ana | \"b\"");
            edits[1]->setText(password);
            static_cast<QPushButton*>(TLibModalHook::FindButton(box, "Confirmar"))->click();
        });
        EXPECT_TRUE(config.Execute());
    }
    EXPECT_EQ(caption, QStringLiteral("Configuração obrigatória"));
    EXPECT_EQ(user, QStringLiteral("ana | \"b\""));
    EXPECT_EQ(secret, password);
    TIniFile ini(file);
    // The stored value is the enciphered password, and the section and key are found despite the
    // different case.
    EXPECT_EQ(ini.ReadString("banco", "senha", ""), TLibCrypt::Criptografar(password, "chave"));

    // Read again: nothing is asked and the values come back.
    QString userAgain;
    QString secretAgain;
    TINIFileConfig again(file);
    again.AddKeyString(userAgain, "BANCO", "Usuario", "", "", true)
        .AddKeyString(secretAgain, "BANCO", "Senha", "", "", true, "chave");
    // Both keys are already in the file and no answer is queued, so this Execute has to finish
    // without showing a dialog.
    EXPECT_EQ(again.Pending(), 0);
    EXPECT_TRUE(again.Execute());
    EXPECT_EQ(userAgain, user);
    EXPECT_EQ(secretAgain, password);
    TINIFileConfig::SetDialogFactory(nullptr);
}
