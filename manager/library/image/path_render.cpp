/*
 * Draws SVG path data by wrapping it in a one-path SVG document that carries the fill and stroke
 * attributes, and parsing that with QSvgRenderer. Rendered caches the parsed renderer keyed by the
 * whole generated text, so the same path in other colours is parsed again. The renderer's view box
 * is set to the path's own bounds, so rendering into a box scales the path to fit it. Paint saves
 * and restores the painter around each draw. TPathIcon keeps the data and colours and paints them
 * over its whole rectangle through Paint.
 */
#include "manager/library/image/path_render.h"

#include <QColor>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>
#include <unordered_map>

namespace {

QString SvgColor(TAlphaColor AColor)
{
    const QColor color = QColor::fromRgba(AColor);
    // The colour becomes #rrggbb plus an opacity from the alpha byte; 0x80FF0000 gives #ff0000
    // with opacity 128/255, about 0.502.
    return QStringLiteral("fill=\"%1\" fill-opacity=\"%2\"").arg(color.name(QColor::HexRgb)).arg(color.alphaF());
}

QString Escaped(const QString& APathData)
{
    // Quotes, ampersands and angle brackets are escaped so the data cannot end the d attribute or
    // the element.
    return APathData.toHtmlEscaped();
}

// One parsed document per path and colours: the icons are few and painted often.
struct TRendered
{
    // Owned by the cache entry; Paint renders through it.
    std::unique_ptr<QSvgRenderer> Renderer;
    // The path's bounds in its own coordinates; left invalid when parsing fails. Paint and Bounds
    // treat that as nothing to draw.
    QRectF Bounds;
};

TRendered& Rendered(const QString& APathData, TAlphaColor AFillColor, TAlphaColor AStrokeColor)
{
    // Keyed by the full SVG text; entries are never removed. unordered_map keeps element
    // references valid across rehashing, so the returned reference stays usable.
    static std::unordered_map<QString, TRendered> cache;
    QString stroke = QStringLiteral("stroke=\"none\"");
    // An alpha of 0 gives stroke none and no stroke width at all.
    if (qAlpha(AStrokeColor) > 0) {
        const QColor color = QColor::fromRgba(AStrokeColor);
        stroke = QStringLiteral("stroke=\"%1\" stroke-opacity=\"%2\" stroke-width=\"1\"")
                     .arg(color.name(QColor::HexRgb))
                     .arg(color.alphaF());
    }
    const QString svg
        = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"><path id=\"p\" d=\"%1\" %2 %3/></svg>")
              .arg(Escaped(APathData), SvgColor(AFillColor), stroke);
    auto found = cache.find(svg);
    if (found != cache.end())
        return found->second;
    TRendered rendered;
    rendered.Renderer = std::make_unique<QSvgRenderer>(svg.toUtf8());
    // When the document does not parse or has no element "p", Bounds stays invalid. The entry is
    // still cached, so the same bad data is not parsed again.
    if (rendered.Renderer->isValid() && rendered.Renderer->elementExists(QStringLiteral("p"))) {
        rendered.Bounds = rendered.Renderer->boundsOnElement(QStringLiteral("p"));
        if (rendered.Bounds.isValid()) {
            // Once the view box is the path's bounds, render(painter, box) maps those bounds onto
            // the box. KeepAspectRatio keeps the shape and centres it.
            rendered.Renderer->setViewBox(rendered.Bounds);
            rendered.Renderer->setAspectRatioMode(Qt::KeepAspectRatio);
        }
    }
    return cache.emplace(svg, std::move(rendered)).first->second;
}

} // namespace

void TLibPathRender::Paint(QPainter& APainter, const QRectF& ABox, const QString& APathData, TAlphaColor AFillColor,
    TAlphaColor AStrokeColor, double AOpacity)
{
    // Blank data or an empty box returns before the cache is touched.
    if (APathData.trimmed().isEmpty() || ABox.isEmpty())
        return;
    TRendered& rendered = Rendered(APathData, AFillColor, AStrokeColor);
    if (!rendered.Bounds.isValid())
        return;
    APainter.save();
    // Multiplies rather than sets, so an opacity already on the painter (such as a parent's fade)
    // still applies.
    APainter.setOpacity(APainter.opacity() * AOpacity);
    APainter.setRenderHint(QPainter::Antialiasing);
    rendered.Renderer->render(&APainter, ABox);
    APainter.restore();
}

QRectF TLibPathRender::Bounds(const QString& APathData)
{
    if (APathData.trimmed().isEmpty())
        return QRectF();
    // Colours do not change the bounds. Black fill with no stroke is just a fixed key, shared with
    // icons painted in exactly those colours.
    return Rendered(APathData, 0xFF000000, 0).Bounds;
}

TPathIcon::TPathIcon(QWidget* AParent)
    : QWidget(AParent)
{
    // Only the path is drawn; the rest of the widget stays see-through.
    setAttribute(Qt::WA_TranslucentBackground);
}

void TPathIcon::setData(const QString& AValue)
{
    FData = AValue;
    // Each setter schedules a repaint, so a change shows at the next paint.
    update();
}

void TPathIcon::setFillColor(TAlphaColor AValue)
{
    FFillColor = AValue;
    update();
}

void TPathIcon::setStrokeColor(TAlphaColor AValue)
{
    FStrokeColor = AValue;
    update();
}

void TPathIcon::setOpacity(double AValue)
{
    FOpacity = AValue;
    update();
}

void TPathIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TLibPathRender::Paint(painter, rect(), FData, FFillColor, FStrokeColor, FOpacity);
}
