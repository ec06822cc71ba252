// The program's version. Its one home is project() in CMakeLists.txt: the build writes it over the
// mark below in the page it embeds and in build/page/.
export const VERSION = "@PROJECT_VERSION@";
