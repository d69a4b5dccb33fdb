// Temporary: keeps the GUI library non-empty until the host sources land.
namespace lurvex { int guiLibraryAnchor = 0; }
