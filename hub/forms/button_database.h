#pragma once

#include <QByteArray>
#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class TFrameButtonDatabase;

// The tiles of one form and the one among them that is selected. Each form owns its
// own: a tile never reaches the selection of another form, and a destroyed tile drops
// out of its selection by itself.
class TFrameButtonDatabaseGroup : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    TFrameButtonDatabase* Selected() const { return FSelected; }

private:
    friend class TFrameButtonDatabase;
    QPointer<TFrameButtonDatabase> FSelected;
};

// An engine tile of the configuration form: the engine's picture (grey until the tile
// is selected) above its name, a frame while the mouse is over it, and a click area.
class TFrameButtonDatabase : public QWidget
{
    Q_OBJECT
public:
    // ATag: the engine's stored ordinal; APicture: the engine's picture (64 x 64).
    TFrameButtonDatabase(TFrameButtonDatabaseGroup* AGroup, const QString& ACaption, const QImage& APicture, int ATag,
        QWidget* AParent = nullptr);
    ~TFrameButtonDatabase() override;

    QFrame* shpButton;
    QLabel* imgDatabase;
    QLabel* lbDatabase;
    QWidget* PaintBox;

    int Tag() const { return FTag; }
    // Keeps the colour picture and a grey copy of it, and shows the grey one.
    void Update();
    // Makes this the selected tile of its group (bold caption, colour picture); the one
    // selected before is unselected.
    void Select();
    void UnSelect();
    // The selected tile of this tile's group, or none.
    TFrameButtonDatabase* Selected() const;
    bool IsSelected() const;
    // The picture shown now.
    QImage ShownImage() const;

    void PaintBoxClick();
    void shpButtonMouseEnter();
    void shpButtonMouseLeave();

signals:
    // The click area was clicked (after Select).
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadImage(const QByteArray& AStream);
    void SaveImage(QByteArray& AStream) const;

    QPointer<TFrameButtonDatabaseGroup> FGroup;
    int FTag;
    QByteArray FColorImage;
    QByteArray FGrayScaleImage;
};
