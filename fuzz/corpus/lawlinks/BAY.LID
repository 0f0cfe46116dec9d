L0001   Bauantrag                   110       1   1  825  298  1000
L0002   Vorlageberechtigung         130       1   2  825  200  1000
L0003   Bauvorlagen                 120       1   2  825  521  1000
L0004   Abstandsflächen             140       1   2  825  816  1000
L0005   Unterschriften              160       1   3  825  371  1000
L0006   Stellplätze                 150       5   1  1083 180  1000
