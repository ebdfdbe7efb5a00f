#pragma once

#include <QWidget>

namespace vesk {

// A service's logo in a square, or its fallback symbol at 70% of the side in
// the secondary colour when the resources hold no logo of that name. Logos
// are looked up as ":/providers/<assetName>.svg" or ".png".
class ProviderIconView final : public QWidget
{
    Q_OBJECT
public:
    ProviderIconView(const QString &assetName, const QString &fallbackSymbol, int size = 24, QWidget *parent = nullptr);

    [[nodiscard]] bool hasLogo() const;
    // The resource path of the logo, empty when there is none.
    [[nodiscard]] QString logoPath() const;
    [[nodiscard]] QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_assetName;
    QString m_fallbackSymbol;
    int m_size;
};

} // namespace vesk
