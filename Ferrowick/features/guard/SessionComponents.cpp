#include "Ferrowick/features/guard/SessionComponents.h"

#include "Platform/desktop/AppIdentity.h"

#include <QSet>

bool isSessionComponent(const QString &nameOrBundleID)
{
    // Process names and the last part of desktop ids of the desktop's own
    // pieces: shells and panels, window managers, file managers that draw
    // the desktop, and the session's services.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char *name : {"gnome-shell",
                                 "gnome-session",
                                 "gnome-session-binary",
                                 "gnome-flashback",
                                 "gnome-panel",
                                 "mutter",
                                 "metacity",
                                 "plasmashell",
                                 "kwin",
                                 "kwin_x11",
                                 "kwin_wayland",
                                 "ksmserver",
                                 "krunner",
                                 "kded5",
                                 "kded6",
                                 "xfce4-session",
                                 "xfce4-panel",
                                 "xfwm4",
                                 "xfdesktop",
                                 "xfsettingsd",
                                 "lxsession",
                                 "lxpanel",
                                 "lxqt-session",
                                 "lxqt-panel",
                                 "openbox",
                                 "mate-session",
                                 "mate-panel",
                                 "marco",
                                 "cinnamon",
                                 "cinnamon-session",
                                 "muffin",
                                 "budgie-panel",
                                 "budgie-wm",
                                 "budgie-daemon",
                                 "i3",
                                 "i3bar",
                                 "sway",
                                 "swaybar",
                                 "waybar",
                                 "awesome",
                                 "bspwm",
                                 "fluxbox",
                                 "icewm",
                                 "xmonad",
                                 "weston",
                                 "nautilus",
                                 "nemo",
                                 "caja",
                                 "dolphin",
                                 "thunar",
                                 "pcmanfm",
                                 "pcmanfm-qt",
                                 "systemd",
                                 "dbus-daemon",
                                 "dbus-broker",
                                 "xorg",
                                 "xwayland",
                                 "pipewire",
                                 "pipewire-pulse",
                                 "wireplumber",
                                 "pulseaudio",
                                 "gnome-keyring-daemon",
                                 "polkit-gnome-authentication-agent-1",
                                 "xdg-desktop-portal",
                                 "gsd-xsettings",
                                 "at-spi-bus-launcher",
                                 "ibus-daemon",
                                 "fcitx",
                                 "fcitx5",
                                 "shell",
                                 "gnome-settings-daemon"})
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    if (nameOrBundleID.isEmpty())
        return false;
    if (nameOrBundleID == Platform::AppIdentity::appId() || nameOrBundleID == u"ferrowick")
        return true;
    const QString lower = nameOrBundleID.toLower();
    if (names.contains(lower))
        return true;
    // "org.gnome.Nautilus" → "nautilus"
    const qsizetype dot = lower.lastIndexOf(u'.');
    return dot >= 0 && names.contains(lower.mid(dot + 1));
}
