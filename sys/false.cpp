// false: fail, whatever the arguments.
int falsemain(int, char **)
{
    return 1;
}
