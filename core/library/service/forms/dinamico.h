#pragma once

#include "core/runtime/datetime.h"
#include "core/library/forms/forms.h"
#include "core/library/service/dinamico_types.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

class QDateTimeEdit;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

namespace LibServiceFormsDinamico {
// The answer's prefix and the key of one input control of TFormDinamico (not the
// data-access parameter of the same name).
class TParam
{
public:
    QString Alias;
    // With a key, an edit's text is also answered enciphered (TLibCrypt).
    QString KeyCript;
};
} // namespace LibServiceFormsDinamico

// A dialog whose input fields are added at run time: a labelled text edit, number
// spinner, or date, time or date-and-time picker, each required or not. On
// "Confirmar" it checks the required fields and answers one line per field: the
// alias, "|", the value (and for an edit with a key "|" and the enciphered text).
// The answers are also kept per field (Answers), so a value holding "|" or a quote
// stays whole. Add the fields, then AddConfirmButtons, show it modally and read
// Confirm and Return (or Answers).
class TFormDinamico : public QDialog, public IKeyPreviewForm
{
    Q_OBJECT
public:
    explicit TFormDinamico(QWidget* AOwner = nullptr);
    ~TFormDinamico() override;

    QLineEdit* AddEdit(const QString& AAlias, const QString& ALabel, const QString& AText, bool ARequired,
        const QString& AKeyCript = QString());
    QSpinBox* AddSpinEdit(const QString& AAlias, const QString& ALabel, qint32 AValue, bool ARequired);
    // For dtDateTime a date and a time picker side by side (the date picker is returned).
    QDateTimeEdit* AddDateTimePicker(
        const QString& AAlias, const QString& ALabel, TDateTime AValue, TTypeDateTime ATypeDateTime, bool ARequired);
    // The "Confirmar" and "Cancelar" row; only the first call adds it.
    void AddConfirmButtons();

    bool Confirm() const { return FConfirm; }
    QStringList Return() const { return FReturn; }
    QList<TFormDinamicoAnswer> Answers() const { return FAnswers; }
    // Input controls; a date-and-time field counts two.
    int Count() const { return int(FComponents.size()); }
    QList<QWidget*> Components() const { return FComponents; }

    virtual void ConfirmClick();
    virtual void CancelClick();

    void FormKeyPress(QChar& Key) override;

    // Makes this form the dialog in which TINIFileConfig asks for missing settings.
    static void InstallINIFileConfigDialog();

    QWidget* fpPrincipal;

    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* NewFieldPanel(QWidget* AParent, const QString& ALabel, bool ARequired, QWidget*& AHolder);
    void Append(QWidget* AControl, const QString& AAlias, const QString& AKeyCript, bool ARequired);
    void FitPanel(QWidget* APanel);
    bool Refuse(QWidget* AControl, const QString& AMessage);

    bool FConfirm = false;
    QStringList FReturn;
    QList<TFormDinamicoAnswer> FAnswers;
    QList<QWidget*> FComponents;
    std::vector<std::unique_ptr<LibServiceFormsDinamico::TParam>> FParams;
    bool FConfirmButtonsAdded = false;
    // The time pickers that are the second half of a date-and-time field.
    QSet<QWidget*> FTimeHalves;
    QVBoxLayout* FFlow;
};
