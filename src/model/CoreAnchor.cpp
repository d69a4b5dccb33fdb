// Temporary: keeps the core library non-empty until the model sources land.
namespace lurvex { int coreLibraryAnchor = 0; }
