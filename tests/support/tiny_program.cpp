// A program that does nothing; the tests read its version stamp.
int main() {
    return 0;
}
