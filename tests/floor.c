/* SPDX-License-Identifier: MIT */
/* The floor: a program that only starts and exits, linked as grades is. */
int main(void) { return 0; }
