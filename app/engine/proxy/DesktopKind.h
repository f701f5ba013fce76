#pragma once

// Which desktop's proxy settings govern this session.
enum class DesktopKind {
    gnome, // GSettings "org.gnome.system.proxy" (GNOME and the desktops that follow it)
    kde,   // KDE Plasma's kioslaverc
};

// From XDG_CURRENT_DESKTOP (a colon-separated list): KDE when it names KDE.
DesktopKind currentDesktop();
