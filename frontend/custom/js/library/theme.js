/* global CustomPages */
// The library's theme: the program's, else the system's.
export const theme = PageTheme.create({ fallback: CustomPages.systemTheme });
