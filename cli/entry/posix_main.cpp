// Program entry on POSIX: arguments are already bytes in the user's encoding.
int ck_cli_main(int argc, char** argv);

int main(int argc, char** argv) {
  return ck_cli_main(argc, argv);
}
