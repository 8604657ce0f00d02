// true: succeed, whatever the arguments.
int truemain(int, char **)
{
    return 0;
}
