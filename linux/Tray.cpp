/*
 * Puts an icon with a menu into the system tray and passes the user's choices on to the callbacks
 * in TrayActions. The constructor makes the fixed entries through Build; SetRecent refills just
 * the submenu of captures, whose entries open files and folders through QDesktopServices. The icon
 * stays hidden until Show is called. Callbacks other than showWindow must be set, since they are
 * called without a check.
 */
#include "Tray.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QUrl>

namespace sclinux {

QIcon AppIcon() {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("text-html"));
    if (!themed.isNull())
        return themed;
    QIcon drawn;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The picture is laid out on a 16 by 16 grid and scaled by m: at size 48 m is 3, so the
        // page's left edge at 1.5 lies at pixel 4.5.
        const qreal m = size / 16.0;
        p.setPen(QPen(QColor(0x2b, 0x57, 0x97), m));
        p.setBrush(QColor(0xf4, 0xf7, 0xfb));
        p.drawRoundedRect(QRectF(1.5 * m, 0.5 * m, 13 * m, 15 * m), 1.5 * m, 1.5 * m);
        p.setPen(
            QPen(QColor(0xd0, 0x43, 0x1f), 1.6 * m, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{{6 * m, 5 * m}, {3.8 * m, 8 * m}, {6 * m, 11 * m}});
        p.drawPolyline(QPolygonF{{10 * m, 5 * m}, {12.2 * m, 8 * m}, {10 * m, 11 * m}});
        p.drawLine(QPointF(8.8 * m, 4.5 * m), QPointF(7.2 * m, 11.5 * m));
        p.end();
        drawn.addPixmap(pixmap);
    }
    return drawn;
}

Tray::Tray(TrayActions actions) : actions_(std::move(actions)) {
    icon_ = new QSystemTrayIcon(AppIcon(), this);
    menu_ = new QMenu;
    recent_ = new QMenu(QStringLiteral("&Last Captures"), menu_);
    Build();
    icon_->setContextMenu(menu_);
    // A click on the icon: the window where there is one, else the menu's first use.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Other reasons, such as a right click, are left to the context menu.
        if (r != QSystemTrayIcon::Trigger && r != QSystemTrayIcon::DoubleClick)
            return;
        if (actions_.showWindow)
            actions_.showWindow();
        else
            menu_->popup(QCursor::pos());
    });
}

Tray::~Tray() {
    // The menu has no parent, so it is deleted here and takes recent_, its child, with it; icon_
    // is a child of this object and goes later.
    delete menu_;
}

bool Tray::Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Needs menu_ and recent_ to exist already. It ends with an empty list, so the submenu starts out
// disabled.
void Tray::Build() {
    QAction* capture = menu_->addAction(QIcon::fromTheme(QStringLiteral("edit-copy")),
                                        QStringLiteral("&Capture Now"));
    capture->setObjectName(QStringLiteral("captureNowAction"));
    connect(capture, &QAction::triggered, this, [this] { actions_.captureNow(); });
    menu_->addMenu(recent_);
    if (actions_.showWindow) {
        QAction* show = menu_->addAction(QStringLiteral("&Show Window"));
        connect(show, &QAction::triggered, this, [this] { actions_.showWindow(); });
    }
    menu_->addSeparator();
    QAction* settings = menu_->addAction(QIcon::fromTheme(QStringLiteral("preferences-system")),
                                         QStringLiteral("S&ettings…"));
    connect(settings, &QAction::triggered, this, [this] { actions_.settings(); });
    QAction* quit = menu_->addAction(QIcon::fromTheme(QStringLiteral("application-exit")),
                                     QStringLiteral("&Quit"));
    connect(quit, &QAction::triggered, this, [this] { actions_.quit(); });
    SetRecent({});
}

void Tray::SetRecent(const std::vector<RecentCapture>& recent) {
    recent_->clear();
    recent_->setEnabled(!recent.empty());
    for (const RecentCapture& r : recent) {
        const QFileInfo file(r.path);
        QMenu* item = recent_->addMenu(file.fileName());
        item->setToolTipsVisible(true);
        item->menuAction()->setToolTip(r.address + QStringLiteral(" (") + r.outcome + ')');
        // The lambdas run at a later click, when `recent` may be gone, so they hold a copy of the
        // path.
        const QString path = r.path;
        QAction* open = item->addAction(QStringLiteral("&Open"));
        connect(open, &QAction::triggered, this,
                [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
        QAction* folder = item->addAction(QStringLiteral("Open &Folder"));
        connect(folder, &QAction::triggered, this, [path] {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        });
        // Tested when the menu is filled, not when it opens; the folder's entry stays enabled even
        // if the file is gone.
        open->setEnabled(file.exists());
    }
    recent_->setToolTipsVisible(true);
}

void Tray::SetToolTip(const QString& text) {
    icon_->setToolTip(text);
}

void Tray::Show() {
    icon_->show();
}

} // namespace sclinux
