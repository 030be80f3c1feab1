#pragma once

#include <QFileDialog>

// The programs' file dialog: Qt's own widgets (the same on every desktop), answered
// through TLibModalHook in tests like every modal box.
class TLibFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    explicit TLibFileDialog(QWidget* parent = nullptr, const QString& caption = QString(),
        const QString& directory = QString(), const QString& filter = QString());

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FShownOnce = false;
};
