/* SPDX-License-Identifier: MIT */
/* The straightforward C version of grades, for comparison: a float table,
 * scanf "%f" with its results unexamined, printf with the same formats. */
#include <stdio.h>

int main(void)
{
    float table[10][3];
    float passed = 0.0f;
    float failed = 0.0f;
    int i;

    for (i = 0; i < 10; i++) {
        printf("Aluno %d Informe a nota p1:", i);
        scanf("%f", &table[i][0]);
        printf("Aluno %d Informe a nota p2:", i);
        scanf("%f", &table[i][1]);
        table[i][2] = (table[i][0] + table[i][1]) / 2.0f;
        printf("Media= %f \n\n", table[i][2]);
    }
    for (i = 0; i < 10; i++) {
        if (table[i][2] >= 6.0f)
            passed = passed + 1.0f;
        else
            failed = failed + 1.0f;
    }
    passed = passed / 10.0f;
    passed = passed * 100.0f;
    failed = failed / 10.0f;
    failed = failed * 100.0f;
    printf("Aprovados=%f , Reprovados=%f \n", passed, failed);
    return 0;
}
